#include "DeviceSettings.h"

const std::array<DeviceKeys, 3>& DeviceSettingsTable() {
    namespace K = DeviceSettingsKeys;
    // The address defaults are each device's own ("1", "2", "3"), as the fields and the start-up
    // table have them, so that a first start does not send every command to the relay board.
    static const std::array<DeviceKeys, 3> table{{
        {TDevice::Rele, K::NameRele, K::AdrRele, &DeviceTable::NameRele, &DeviceTable::AdrRele,
         QStringLiteral("РАДИО РЕЛЕ"), QStringLiteral("1")},
        {TDevice::Sensor, K::NameSensor, K::AdrSensor, &DeviceTable::NameSensor,
         &DeviceTable::AdrSensor, QStringLiteral("РАДИО ДАТЧИК"), QStringLiteral("2")},
        {TDevice::Led, K::NameLed, K::AdrLed, &DeviceTable::NameLed, &DeviceTable::AdrLed,
         QStringLiteral("КОНТРОЛЛЕР LED"), QStringLiteral("3")},
    }};
    return table;
}

const DeviceKeys& DeviceSettingsOf(TDevice device) {
    for (const DeviceKeys& keys : DeviceSettingsTable()) {
        if (keys.Device == device)
            return keys;
    }
    return DeviceSettingsTable().back();
}

DeviceTable DeviceSettingsDefaults() {
    DeviceTable values;
    for (const DeviceKeys& keys : DeviceSettingsTable()) {
        values.*keys.Name = keys.DefaultName;
        values.*keys.Adr = keys.DefaultAdr;
    }
    return values;
}

void TakeDeviceSettings(DeviceTable& table, const DeviceTable& values,
                        std::initializer_list<TDevice> devices) {
    for (TDevice device : devices) {
        const DeviceKeys& keys = DeviceSettingsOf(device);
        table.*keys.Name = values.*keys.Name;
        table.*keys.Adr = values.*keys.Adr;
    }
}
