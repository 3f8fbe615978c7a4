#pragma once

#include "link/DeviceTable.h"

#include <QString>

#include <array>
#include <initializer_list>

enum class TDevice { Rele, Sensor, Led };

// The device names and addresses in "./options.ini", section "Edits", one key per edit field.
namespace DeviceSettingsKeys {
inline const QString Section = QStringLiteral("Edits");
inline const QString NameRele = QStringLiteral("txtSetNameRele");
inline const QString AdrRele = QStringLiteral("txtSetAdrRele");
inline const QString NameSensor = QStringLiteral("txtSetNameSensor");
inline const QString AdrSensor = QStringLiteral("txtSetAdrSensor");
inline const QString NameLed = QStringLiteral("txtSetNameLed");
inline const QString AdrLed = QStringLiteral("txtSetAdrLed");
} // namespace DeviceSettingsKeys

// One device's two keys, each named after the field that shows it; the entries of the device
// table that hold their values; and what a missing key gives, which is also the field's text in
// the window's design.
struct DeviceKeys {
    TDevice Device;
    const QString& NameKey;
    const QString& AdrKey;
    QString DeviceTable::*Name;
    QString DeviceTable::*Adr;
    QString DefaultName;
    QString DefaultAdr;
};

// The six settings are a device table's six texts. This is the one table of their keys and
// defaults: the three devices in the order in which a new file lists them, name before address.
const std::array<DeviceKeys, 3>& DeviceSettingsTable();
const DeviceKeys& DeviceSettingsOf(TDevice device);

// The values that a missing file gives. Not the device table's values at start-up (names empty),
// which hold until the settings are loaded.
DeviceTable DeviceSettingsDefaults();

// The devices' names and addresses taken from values into the table; the others stay.
void TakeDeviceSettings(DeviceTable& table, const DeviceTable& values,
                        std::initializer_list<TDevice> devices);
