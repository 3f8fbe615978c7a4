#pragma once

#include <QString>

#include <initializer_list>

class TForm1;
struct ModuleState;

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

enum class TDevice { Rele, Sensor, Led };

// Starts reading the names and addresses on another thread, while the set-up dialog is open, so
// that a long file costs nothing when they are loaded; what the file holds when they are loaded
// still counts.
void PrefetchDeviceSettings(ModuleState& state);

// Loads all three devices' names and addresses into the fields, the device table and the name
// labels; a missing key gives the device's design text.
void LoadDeviceSettings(TForm1& form);

// Saves the devices' names and addresses from their fields with one write of the file, then takes
// them into use. A refused write saves none of them and changes neither the device table nor the
// labels.
void SaveDeviceSettings(TForm1& form, std::initializer_list<TDevice> devices);
// The same for one device.
void SaveDeviceSettings(TForm1& form, TDevice device);
