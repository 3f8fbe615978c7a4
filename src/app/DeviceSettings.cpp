#include "DeviceSettings.h"

#include "ModuleState.h"
#include "Unit1.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// One device's keys, defaults, fields, table entries and name label.
struct DeviceBinding {
    const QString& nameKey;
    const QString& adrKey;
    QString defaultName;
    QString defaultAdr;
    QLineEdit* nameField;
    QLineEdit* adrField;
    QString& name;
    QString& adr;
    QLabel* nameLabel;
};

// The address defaults are each device's own ("1", "2", "3"), as the fields and the start-up
// table have them, so that a first start does not send every command to the relay board.
DeviceBinding binding(TForm1& form, TDevice device) {
    namespace K = DeviceSettingsKeys;
    DeviceTable& t = form.State.Devices;
    switch (device) {
    case TDevice::Rele:
        return {K::NameRele,         K::AdrRele,          QStringLiteral("РАДИО РЕЛЕ"),
                QStringLiteral("1"), form.txtSetNameRele, form.txtSetAdrRele,
                t.NameRele,          t.AdrRele,           form.lblNameRele};
    case TDevice::Sensor:
        return {K::NameSensor,       K::AdrSensor,          QStringLiteral("РАДИО ДАТЧИК"),
                QStringLiteral("2"), form.txtSetNameSensor, form.txtSetAdrSensor,
                t.NameSensor,        t.AdrSensor,           form.lblNameSensor};
    case TDevice::Led:
        break;
    }
    return {K::NameLed,          K::AdrLed,          QStringLiteral("КОНТРОЛЛЕР LED"),
            QStringLiteral("3"), form.txtSetNameLed, form.txtSetAdrLed,
            t.NameLed,           t.AdrLed,           form.lblNameLed};
}

void showName(QLabel* label, const QString& name) {
    label->setText(name);
    label->adjustSize();
}

} // namespace

void LoadDeviceSettings(TForm1& form) {
    const TIniFile& options = form.State.Options;
    const QString& section = DeviceSettingsKeys::Section;
    for (TDevice device : {TDevice::Rele, TDevice::Sensor, TDevice::Led}) {
        DeviceBinding d = binding(form, device);
        d.nameField->setText(options.ReadString(section, d.nameKey, d.defaultName));
        d.name = d.nameField->text();
        d.adrField->setText(options.ReadString(section, d.adrKey, d.defaultAdr));
        d.adr = d.adrField->text();
        showName(d.nameLabel, d.name);
    }
}

void SaveDeviceSettings(TForm1& form, TDevice device) {
    TIniFile& options = form.State.Options;
    const QString& section = DeviceSettingsKeys::Section;
    DeviceBinding d = binding(form, device);
    options.WriteString(section, d.nameKey, d.nameField->text());
    d.name = d.nameField->text();
    options.WriteString(section, d.adrKey, d.adrField->text());
    d.adr = d.adrField->text();
    showName(d.nameLabel, d.name);
}
