#pragma once

#include "ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A fresh temporary folder for one test, removed with everything in it. Its files are set and
// read as raw bytes; one of them, the settings file the test is about, has short names of its
// own.
class ScratchFolder {
public:
    explicit ScratchFolder(QString fileName = QStringLiteral("options.ini"))
        : m_fileName(std::move(fileName)) {}

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Any file in the folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray read(const QString& name) const { return readFile(path(name)); }
    bool write(const QString& name, const QByteArray& bytes) const {
        return writeFile(path(name), bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }
    // Dates the entry at the path back, not what a link there leads to, as one left that many
    // seconds ago is.
    static bool makeOld(const QString& path, int seconds) {
        const timespec then{::time(nullptr) - seconds, 0};
        const timespec times[2] = {then, then};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                           AT_SYMLINK_NOFOLLOW) == 0;
    }
    // Makes the file that size by a hole after its text: it takes no disk, as any user can make
    // one.
    static bool makeSparse(const QString& path, qint64 size) {
        return ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
    }
    // Everything in the folder: hidden files, FIFOs, devices and broken links too.
    QStringList entries() const {
        return QDir(path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                      QDir::NoDotAndDotDot);
    }

    // The settings file: its full path, and its name as the program uses it, relative to the
    // folder as working directory.
    QString filePath() const { return path(m_fileName); }
    QString relativeName() const { return QStringLiteral("./") + m_fileName; }
    bool put(const QByteArray& bytes) const { return write(m_fileName, bytes); }
    QByteArray bytes() const { return read(m_fileName); }
    bool exists() const { return QFile::exists(filePath()); }

    // Gives folder and settings file (when present) to the unprivileged user with these
    // permission bits.
    bool giveToNobody(mode_t folderMode, mode_t fileMode) const {
        const QByteArray folder = QFile::encodeName(path());
        const QByteArray file = QFile::encodeName(filePath());
        if (!ChildProcess::giveToNobody(path()) || chmod(folder.constData(), folderMode) != 0)
            return false;
        return !exists() ||
               (ChildProcess::giveToNobody(filePath()) && chmod(file.constData(), fileMode) == 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_fileName;
};
