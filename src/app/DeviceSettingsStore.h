#pragma once

#include "DeviceSettings.h"
#include "platform/files/IniFile.h"
#include "platform/files/IniPrefetch.h"

#include <initializer_list>

// Where the device names and addresses are kept between runs, relative to the working folder.
inline const QString kDeviceSettingsFile = QStringLiteral("./options.ini");

// The device names and addresses in their settings file: read ahead of need, loaded, and stored
// with one write. Creating it reads nothing; the file is never held open between calls.
class DeviceSettingsStore {
public:
    explicit DeviceSettingsStore(QString fileName = kDeviceSettingsFile);

    const QString& FileName() const { return m_file.FileName(); }

    // Starts reading the six keys on another thread, so that a long file costs nothing when they
    // are loaded; what the file holds when they are loaded still counts.
    void Prefetch();
    // All six values as stored; a missing key, section or file gives the key's default, and so
    // does a file too large to be read, whose reason goes to notRead when given.
    DeviceTable Load(QString* notRead = nullptr);
    // The devices' names and addresses from values, with one write of the file: stored all
    // together or not at all. A refused write is recorded in the system log and thrown, with the
    // file as it was.
    void Store(const DeviceTable& values, std::initializer_list<TDevice> devices);

private:
    TIniFile m_file;
    TIniPrefetch m_ahead;
};
