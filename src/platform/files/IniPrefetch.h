#pragma once

#include "platform/files/IniFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <future>

// Reads some keys of an INI file on another thread ahead of the moment they are wanted, so that a
// long file is read while the operator still looks at something else. What was read ahead is used
// only while the file is still the one read: any change of it since is read anew.
class TIniPrefetch {
public:
    TIniPrefetch() = default;
    ~TIniPrefetch();
    TIniPrefetch(const TIniPrefetch&) = delete;
    TIniPrefetch& operator=(const TIniPrefetch&) = delete;

    // Starts reading the keys of the section, each with its default, as ReadStrings would.
    void Start(const TIniFile& file, const QString& section,
               const QList<QPair<QString, QString>>& keyDefaults);

    // Waits until a reading going on has ended.
    void Wait() const;

    // The values as ReadStrings gives them now: those read ahead when the same keys were asked
    // for and the file has not changed since, else read anew. Waits for a reading still going on.
    // notRead as for ReadStrings.
    QStringList Take(const TIniFile& file, const QString& section,
                     const QList<QPair<QString, QString>>& keyDefaults, QString* notRead = nullptr);

    // What a file looked like: a change of its content, its place or its kind changes this.
    struct Stamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& fileName);

private:
    struct Result {
        Stamp before;
        Stamp after;
        QStringList values;
        QString notRead;
    };
    QString m_fileName;
    QString m_section;
    QList<QPair<QString, QString>> m_keyDefaults;
    std::future<Result> m_result;
};
