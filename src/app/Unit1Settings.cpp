// The settings page's binding of the device settings, for the same class: the six fields and the
// three name labels as the value that the store loads and stores.
#include "Unit1.h"

#include "ModuleState.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/LongText.h"

#include <QLabel>

TForm1::DeviceControls TForm1::deviceControls(TDevice device) const {
    switch (device) {
    case TDevice::Rele:
        return {txtSetNameRele, txtSetAdrRele, lblNameRele};
    case TDevice::Sensor:
        return {txtSetNameSensor, txtSetAdrSensor, lblNameSensor};
    case TDevice::Led:
        break;
    }
    return {txtSetNameLed, txtSetAdrLed, lblNameLed};
}

DeviceTable TForm1::DeviceSettingsInFields() const {
    DeviceTable values;
    for (const DeviceKeys& keys : DeviceSettingsTable()) {
        const DeviceControls c = deviceControls(keys.Device);
        values.*keys.Name = c.name->Value();
        values.*keys.Adr = c.adr->Value();
    }
    return values;
}

void TForm1::ShowDeviceSettings(const DeviceTable& values) {
    // As stored: nothing of a value is cut, filtered or changed on its way in.
    for (const DeviceKeys& keys : DeviceSettingsTable()) {
        const DeviceControls c = deviceControls(keys.Device);
        c.name->SetValue(values.*keys.Name);
        c.adr->SetValue(values.*keys.Adr);
    }
}

void TForm1::ShowDeviceNames(const DeviceTable& devices, std::initializer_list<TDevice> which) {
    for (TDevice device : which) {
        // A label lays out its whole text as a field does, so a long name is shown cut as well.
        QLabel* label = deviceControls(device).label;
        label->setText(LongText::Shown(devices.*DeviceSettingsOf(device).Name));
        label->adjustSize();
    }
}

void LoadDeviceSettings(TForm1& form) {
    QString notRead;
    form.ShowDeviceSettings(form.State.Options.Load(&notRead));
    // The table takes what the fields hold, and the labels what the table holds.
    const auto all = {TDevice::Rele, TDevice::Sensor, TDevice::Led};
    TakeDeviceSettings(form.State.Devices, form.DeviceSettingsInFields(), all);
    form.ShowDeviceNames(form.State.Devices, all);
    // A file too large to be read gives the defaults, as a missing one does, and is told.
    if (!notRead.isEmpty())
        ErrorBox::Show(notRead);
}

void SaveDeviceSettings(TForm1& form, std::initializer_list<TDevice> devices) {
    // Only once the file has taken them do the device table and the labels take the new texts.
    const DeviceTable typed = form.DeviceSettingsInFields();
    form.State.Options.Store(typed, devices);
    TakeDeviceSettings(form.State.Devices, typed, devices);
    form.ShowDeviceNames(form.State.Devices, devices);
}

void SaveDeviceSettings(TForm1& form, TDevice device) {
    SaveDeviceSettings(form, {device});
}
