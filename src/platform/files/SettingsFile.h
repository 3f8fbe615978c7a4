#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/stat.h>

// One settings file on disk: read without ever blocking on something that is not a plain file,
// and rewritten so that it keeps its owner, group, mode, extended attributes and hard links.
//
// A symbolic link is followed only when it belongs to the user running the program or to root,
// and a file with several names (hard links) is not written at all in a folder where other users
// may make names. An existing file is replaced through a temporary file beside it when the
// replacement can carry everything the file has; otherwise (more than one hard link, another
// user's file, a folder the user cannot write, attributes that cannot be copied) the file is
// written in place. A successful write leaves exactly the new text, nothing after it.
//
// A file larger than kMaxSize is neither read nor written over, whatever it holds: its size is
// all that is looked at, so it costs neither time nor memory.
class SettingsFile {
public:
    // Six names and addresses take a few hundred bytes; the largest file this program is made
    // for holds six values of 10 MiB each (62.9 MB), and its next power of two is the bound. A
    // file read costs about three times its size in memory (its bytes, then its text in 16 bits).
    static constexpr qint64 kMaxSize = qint64(64) << 20;

    explicit SettingsFile(QString path);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // The file's bytes, or nothing when it is missing, is not a regular file, is reached through
    // another user's link, cannot be read, or is larger than kMaxSize; for the last, tooLarge
    // (when given) says why, naming the size. Never blocks.
    static std::optional<QByteArray> ReadAll(const QString& path, QString* tooLarge = nullptr);

    // Why a file of this size is refused: "the file is 1.0 GiB (1073741824 bytes), more than a
    // settings file may be (64 MiB)".
    static QString TooLargeReason(qint64 size);

    // Prepares an update: resolves links, refuses what must not be written, and reads the
    // current text (Bytes(), without blanks at its very end, which a save cut short leaves). False
    // with Reason() set when the file must not or cannot be written.
    bool Open();
    bool Exists() const { return m_exists; }
    const QByteArray& Bytes() const { return m_bytes; }

    // Makes the pieces, one after the other, the file's text; writes nothing when that is its
    // text already. False with Reason() set when the write failed; the old text is then left as
    // it was. The pieces may be raw views of Bytes().
    bool Write(const QList<QByteArray>& pieces);

    // Why the last Open or Write failed, e.g. "the file is read-only".
    const QString& Reason() const { return m_reason; }

    // The flush that makes the new text durable; fdatasync unless a test counts the calls.
    using SyncHook = std::function<int(int fd)>;
    static void SetSyncHook(SyncHook hook);

private:
    enum class Outcome { Done, Failed, CannotKeep };

    Outcome replace(const QList<QByteArray>& pieces);
    bool writeInPlace(const QList<QByteArray>& pieces, qsizetype size);
    bool createNew(const QList<QByteArray>& pieces);
    int makeTemporary(QByteArray& name, mode_t mode);
    bool nameTemporary(int fd, QByteArray& name);
    bool fail(const QString& reason);
    bool failErrno(const QString& what);

    QString m_path;
    QByteArray m_target; // the file itself, links resolved
    struct stat m_stat = {};
    bool m_exists = false;
    int m_fd = -1;
    QByteArray m_bytes;   // the text, without padding a cut-short save left
    qsizetype m_size = 0; // the file's length as read, padding included
    QString m_reason;
};
