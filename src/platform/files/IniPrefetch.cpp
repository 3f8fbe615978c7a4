/*
 * Runs one read of an INI section's keys on a background thread and hands its values to a later
 * matching request. Start waits out any earlier read, records what was asked for, then reads
 * between two stamps of the file. Take uses that result only when the file, section and key
 * defaults equal those recorded, both stamps agree and the file still stamps the same; otherwise
 * it reads synchronously.
 */
#include "platform/files/IniPrefetch.h"

#include <QFile>

#include <sys/stat.h>

TIniPrefetch::~TIniPrefetch() {
    // The reading holds copies of what it needs; it is waited for so that no thread outlives the
    // program's state.
    Wait();
}

void TIniPrefetch::Wait() const {
    if (m_result.valid())
        m_result.wait();
}

// Stat follows links; when it fails, every field stays zero, so two looks at a missing file
// compare equal.
TIniPrefetch::Stamp TIniPrefetch::StampOf(const QString& fileName) {
    Stamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void TIniPrefetch::Start(const TIniFile& file, const QString& section,
                         const QList<QPair<QString, QString>>& keyDefaults) {
    // The earlier read must end before its request fields are overwritten, or they would describe
    // another read.
    Wait();
    m_fileName = file.FileName();
    m_section = section;
    m_keyDefaults = keyDefaults;
    // Captured by value, so the thread never touches members that Start or Take may change.
    m_result = std::async(std::launch::async, [file, section, keyDefaults] {
        Result r;
        r.before = StampOf(file.FileName());
        r.values = file.ReadStrings(section, keyDefaults, &r.notRead);
        r.after = StampOf(file.FileName());
        return r;
    });
}

QStringList TIniPrefetch::Take(const TIniFile& file, const QString& section,
                               const QList<QPair<QString, QString>>& keyDefaults,
                               QString* notRead) {
    if (m_result.valid() && file.FileName() == m_fileName && section == m_section &&
        keyDefaults == m_keyDefaults) {
        // get() leaves the future invalid, so a second Take reads the file anew.
        Result r = m_result.get();
        // Read whole between two looks that agree, and the file still as it was then.
        if (r.before == r.after && StampOf(m_fileName) == r.before) {
            if (notRead)
                *notRead = std::move(r.notRead);
            return r.values;
        }
    }
    return file.ReadStrings(section, keyDefaults, notRead);
}
