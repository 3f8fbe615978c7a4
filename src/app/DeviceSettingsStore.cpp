#include "DeviceSettingsStore.h"

#include "EventLog.h"

namespace {

// The six keys in the order of the devices, each with its default.
QList<QPair<QString, QString>> keyDefaults() {
    QList<QPair<QString, QString>> keys;
    for (const DeviceKeys& d : DeviceSettingsTable()) {
        keys.append({d.NameKey, d.DefaultName});
        keys.append({d.AdrKey, d.DefaultAdr});
    }
    return keys;
}

} // namespace

DeviceSettingsStore::DeviceSettingsStore(QString fileName) : m_file(std::move(fileName)) {}

void DeviceSettingsStore::Prefetch() {
    m_ahead.Start(m_file, DeviceSettingsKeys::Section, keyDefaults());
}

DeviceTable DeviceSettingsStore::Load(QString* notRead) {
    // One reading of the file for all six keys, or the one made ahead if the file is unchanged.
    const QStringList values =
        m_ahead.Take(m_file, DeviceSettingsKeys::Section, keyDefaults(), notRead);
    DeviceTable loaded;
    qsizetype i = 0;
    for (const DeviceKeys& d : DeviceSettingsTable()) {
        loaded.*d.Name = values.value(i++);
        loaded.*d.Adr = values.value(i++);
    }
    return loaded;
}

void DeviceSettingsStore::Store(const DeviceTable& values, std::initializer_list<TDevice> devices) {
    QList<QPair<QString, QString>> keys;
    for (TDevice device : devices) {
        const DeviceKeys& d = DeviceSettingsOf(device);
        keys.append({d.NameKey, values.*d.Name});
        keys.append({d.AdrKey, values.*d.Adr});
    }
    try {
        m_file.WriteStrings(DeviceSettingsKeys::Section, keys);
    } catch (const Exception& refusal) {
        EventLog::SaveRefused(m_file.FileName(), refusal.Message());
        throw;
    }
}
