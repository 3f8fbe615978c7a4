#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"

// A fresh temporary folder holding one settings file, which the tests set and check as raw bytes.
class ScratchFolder {
public:
    explicit ScratchFolder(QString fileName = QStringLiteral("options.ini"))
        : m_fileName(std::move(fileName)) {}

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath() const { return m_dir.filePath(m_fileName); }
    // The name as the program uses it, relative to the folder as working directory.
    QString relativeName() const { return QStringLiteral("./") + m_fileName; }

    bool put(const QByteArray& bytes) const {
        QFile file(filePath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }
    bool exists() const { return QFile::exists(filePath()); }
    QByteArray bytes() const { return readFile(filePath()); }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList entries() const {
        return QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Gives folder and file (when present) to the unprivileged user with these permission bits.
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
