#include "DeviceSettings.h"

#include "EventLog.h"
#include "ModuleState.h"
#include "Unit1.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/LongText.h"

#include <QLabel>

namespace {

// One device's keys, fields, table entries and name label.
struct DeviceBinding {
    const QString& nameKey;
    const QString& adrKey;
    TEdit* nameField;
    TEdit* adrField;
    QString& name;
    QString& adr;
    QLabel* nameLabel;
};

DeviceBinding binding(TForm1& form, TDevice device) {
    namespace K = DeviceSettingsKeys;
    DeviceTable& t = form.State.Devices;
    switch (device) {
    case TDevice::Rele:
        return {K::NameRele, K::AdrRele, form.txtSetNameRele, form.txtSetAdrRele,
                t.NameRele,  t.AdrRele,  form.lblNameRele};
    case TDevice::Sensor:
        return {K::NameSensor, K::AdrSensor, form.txtSetNameSensor, form.txtSetAdrSensor,
                t.NameSensor,  t.AdrSensor,  form.lblNameSensor};
    case TDevice::Led:
        break;
    }
    return {K::NameLed, K::AdrLed, form.txtSetNameLed, form.txtSetAdrLed,
            t.NameLed,  t.AdrLed,  form.lblNameLed};
}

// A label lays out its whole text as a field does, so a long name is shown cut as well.
void showName(QLabel* label, const QString& name) {
    label->setText(LongText::Shown(name));
    label->adjustSize();
}

// The six keys in the order of the devices, each with its device's design text as default: the
// address defaults are each device's own ("1", "2", "3"), as the fields and the start-up table
// have them, so that a first start does not send every command to the relay board.
QList<QPair<QString, QString>> keyDefaults() {
    namespace K = DeviceSettingsKeys;
    return {{K::NameRele, QStringLiteral("РАДИО РЕЛЕ")},     {K::AdrRele, QStringLiteral("1")},
            {K::NameSensor, QStringLiteral("РАДИО ДАТЧИК")}, {K::AdrSensor, QStringLiteral("2")},
            {K::NameLed, QStringLiteral("КОНТРОЛЛЕР LED")},  {K::AdrLed, QStringLiteral("3")}};
}

} // namespace

void PrefetchDeviceSettings(ModuleState& state) {
    state.OptionsAhead.Start(state.Options, DeviceSettingsKeys::Section, keyDefaults());
}

void LoadDeviceSettings(TForm1& form) {
    const TDevice devices[] = {TDevice::Rele, TDevice::Sensor, TDevice::Led};
    // One reading of the file for all six keys, or the one made ahead if the file is unchanged.
    QString notRead;
    const QStringList values = form.State.OptionsAhead.Take(
        form.State.Options, DeviceSettingsKeys::Section, keyDefaults(), &notRead);
    qsizetype i = 0;
    for (TDevice device : devices) {
        DeviceBinding d = binding(form, device);
        // As stored: nothing of a value is cut, filtered or changed on its way in.
        d.nameField->SetValue(values[i++]);
        d.name = d.nameField->Value();
        d.adrField->SetValue(values[i++]);
        d.adr = d.adrField->Value();
        showName(d.nameLabel, d.name);
    }
    // A file too large to be read gives the defaults, as a missing one does, and is told.
    if (!notRead.isEmpty())
        ErrorBox::Show(notRead);
}

void SaveDeviceSettings(TForm1& form, std::initializer_list<TDevice> devices) {
    // All the devices' keys in one write of the file: stored all together or not at all. Only
    // then do the device table and the labels take the new texts.
    QList<QPair<QString, QString>> keys;
    for (TDevice device : devices) {
        const DeviceBinding d = binding(form, device);
        keys.append({d.nameKey, d.nameField->Value()});
        keys.append({d.adrKey, d.adrField->Value()});
    }
    try {
        form.State.Options.WriteStrings(DeviceSettingsKeys::Section, keys);
    } catch (const Exception& refusal) {
        EventLog::SaveRefused(form.State.Options.FileName(), refusal.Message());
        throw;
    }
    qsizetype i = 0;
    for (TDevice device : devices) {
        DeviceBinding d = binding(form, device);
        d.name = keys[i++].second;
        d.adr = keys[i++].second;
        showName(d.nameLabel, d.name);
    }
}

void SaveDeviceSettings(TForm1& form, TDevice device) {
    SaveDeviceSettings(form, {device});
}
