#include "platform/files/SettingsFile.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

SettingsFile::SyncHook& syncHook() {
    static SettingsFile::SyncHook hook;
    return hook;
}

int syncFile(int fd) {
    return syncHook() ? syncHook()(fd) : ::fdatasync(fd);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.first(slash);
}

QByteArray baseNameOf(const QByteArray& path) {
    return path.sliced(path.lastIndexOf('/') + 1);
}

// Follows the links from path to the file they name, taking only links that belong to the user
// running the program or to root: anyone else's link may have been planted to make this program
// write where its user did not mean to. The result names no link; st is its lstat, or st_mode 0
// when nothing is there yet.
std::optional<QByteArray> resolve(const QString& path, struct stat& st, QString& reason) {
    QByteArray current = QFile::encodeName(path);
    for (int hops = 0;; ++hops) {
        if (::lstat(current.constData(), &st) != 0) {
            if (errno != ENOENT) {
                reason = errorText(errno);
                return std::nullopt;
            }
            st = {};
            return current;
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        if (hops == 40) {
            reason = errorText(ELOOP);
            return std::nullopt;
        }
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            reason = QStringLiteral("a symbolic link of another user (uid %1) is not followed")
                         .arg(st.st_uid);
            return std::nullopt;
        }
        // One byte more than the link's size, to see that readlink did not cut it.
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size + 1 : PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            reason = errorText(n < 0 ? errno : ENAMETOOLONG);
            return std::nullopt;
        }
        target.truncate(n);
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
}

// Writes the pieces one after another from offset, with as few system calls as the system
// allows: one, for a settings-sized text, so that a kill cannot land between two of them.
bool writeAll(int fd, const QList<QByteArray>& pieces, off_t offset) {
    std::vector<iovec> vectors;
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty())
            vectors.push_back({const_cast<char*>(piece.constData()), size_t(piece.size())});
    }
    size_t first = 0;
    while (first < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t n = ::pwritev(fd, vectors.data() + first, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        offset += n;
        // Skip what was written; a piece written in part is continued where it stopped.
        for (size_t left = size_t(n); left > 0;) {
            iovec& v = vectors[first];
            const size_t step = std::min(left, v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + step;
            v.iov_len -= step;
            left -= step;
            if (v.iov_len == 0)
                ++first;
        }
        while (first < vectors.size() && vectors[first].iov_len == 0)
            ++first;
    }
    return true;
}

qsizetype sizeOf(const QList<QByteArray>& pieces) {
    qsizetype size = 0;
    for (const QByteArray& piece : pieces)
        size += piece.size();
    return size;
}

bool sameText(const QList<QByteArray>& pieces, const QByteArray& bytes) {
    if (sizeOf(pieces) != bytes.size())
        return false;
    qsizetype at = 0;
    for (const QByteArray& piece : pieces) {
        if (std::memcmp(piece.constData(), bytes.constData() + at, size_t(piece.size())) != 0)
            return false;
        at += piece.size();
    }
    return true;
}

// Blanks at the very end of the file are taken for the padding that a save cut short left behind
// (see writeInPlace): no part of a settings text, and never kept by the next save.
qsizetype withoutPadding(const QByteArray& bytes) {
    qsizetype size = bytes.size();
    while (size > 0 && bytes[size - 1] == ' ')
        --size;
    return size;
}

// Whether a user other than this one (and root) may make names in the folder: anyone, where it
// is writable by all, or its owner.
bool othersMayWriteIn(const QByteArray& folder) {
    struct stat st = {};
    if (::stat(folder.constData(), &st) != 0)
        return true; // unknown: taken as the unsafe case
    return (st.st_mode & S_IWOTH) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

// Reads straight into the result, sized from fstat, growing only if the file grew meanwhile. A
// file larger than a settings file may be, or one that grows past that while it is read, is not
// read, and tooLarge gets its size: what is read stays bounded whatever the file does. Any other
// failure leaves tooLarge 0 and says why in errno.
bool readAll(int fd, const struct stat& st, QByteArray& bytes, qint64& tooLarge) {
    constexpr qsizetype most = SettingsFile::kMaxSize;
    tooLarge = 0;
    if (st.st_size > most) {
        tooLarge = st.st_size;
        return false;
    }
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > most) {
                bytes.clear();
                struct stat now = {};
                tooLarge = std::max<qint64>(::fstat(fd, &now) == 0 ? now.st_size : 0, most + 1);
                return false;
            }
            bytes.resize(std::min(bytes.size() * 2, most + 1));
        }
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            bytes.truncate(done);
            return true;
        }
        done += n;
    }
}

// Copies every extended attribute the process can see (ACLs are system.posix_acl_access and
// system.posix_acl_default) from one open file to another.
bool copyAttributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(size, '\0');
    size = ::flistxattr(from, names.data(), size_t(names.size()));
    if (size < 0)
        return false;
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (length < 0)
            return false;
        QByteArray value(length, '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(length));
        if (got < 0 || ::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

SettingsFile::~SettingsFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void SettingsFile::SetSyncHook(SyncHook hook) {
    syncHook() = std::move(hook);
}

QString SettingsFile::TooLargeReason(qint64 size) {
    const QLocale c = QLocale::c();
    return QStringLiteral("the file is %1 (%2 bytes), more than a settings file may be (%3)")
        .arg(c.formattedDataSize(size, 1, QLocale::DataSizeIecFormat), QString::number(size),
             c.formattedDataSize(kMaxSize, 0, QLocale::DataSizeIecFormat));
}

std::optional<QByteArray> SettingsFile::ReadAll(const QString& path, QString* tooLarge) {
    struct stat st = {};
    QString reason;
    const std::optional<QByteArray> target = resolve(path, st, reason);
    // A FIFO or a device is never opened: a FIFO would block, and a device may never end.
    if (!target || !S_ISREG(st.st_mode))
        return std::nullopt;
    auto refuse = [&](qint64 size) {
        if (tooLarge)
            *tooLarge = TooLargeReason(size);
        return std::nullopt;
    };
    // Told by its size alone, before it is opened: a sparse file of any size takes no disk.
    if (st.st_size > kMaxSize)
        return refuse(st.st_size);
    const int fd = ::open(target->constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat opened = {};
    QByteArray bytes;
    qint64 large = 0;
    const bool ok =
        ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && readAll(fd, opened, bytes, large);
    ::close(fd);
    if (large > 0)
        return refuse(large);
    return ok ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
}

bool SettingsFile::fail(const QString& reason) {
    m_reason = reason;
    return false;
}

bool SettingsFile::failErrno(const QString& what) {
    const int error = errno;
    return fail(what.isEmpty() ? errorText(error) : what + QStringLiteral(": ") + errorText(error));
}

bool SettingsFile::Open() {
    const std::optional<QByteArray> target = resolve(m_path, m_stat, m_reason);
    if (!target)
        return false;
    m_target = *target;
    m_exists = m_stat.st_mode != 0;
    if (!m_exists)
        return true;
    if (!S_ISREG(m_stat.st_mode))
        return fail(QStringLiteral("not a regular file"));
    // As on the original platform, a read-only file is refused even to an administrator.
    if ((m_stat.st_mode & 0222) == 0)
        return fail(QStringLiteral("the file is read-only"));
    // Opening for writing asks the system for permission (and sees chattr +i) without changing
    // anything yet.
    m_fd = ::open(m_target.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return failErrno({});
    struct stat opened = {};
    if (::fstat(m_fd, &opened) != 0)
        return failErrno({});
    if (!S_ISREG(opened.st_mode) || opened.st_ino != m_stat.st_ino ||
        opened.st_dev != m_stat.st_dev)
        return fail(QStringLiteral("the file changed while it was opened"));
    m_stat = opened;
    // Another name of the file, made by someone who may write in this folder, would make this
    // save write into a file its user never meant to touch (where the system lets anyone link to
    // anyone's file). Every name of such a file could have been planted, whoever owns it.
    if (m_stat.st_nlink > 1 && othersMayWriteIn(folderOf(m_target)))
        return fail(QStringLiteral("the file has %1 names (hard links) and other users may write "
                                   "to its folder, so it is not written through")
                        .arg(m_stat.st_nlink));
    // Rewriting a file that cannot be read would lose its other keys, and a file larger than a
    // settings file may be is not read: all of it is kept as it is.
    qint64 large = 0;
    if (!readAll(m_fd, m_stat, m_bytes, large)) {
        if (large > 0)
            return fail(TooLargeReason(large) + QStringLiteral(", and is not written over"));
        return failErrno({});
    }
    m_size = m_bytes.size();
    m_bytes.truncate(withoutPadding(m_bytes));
    return true;
}

bool SettingsFile::Write(const QList<QByteArray>& pieces) {
    m_reason.clear();
    if (!m_exists)
        return createNew(pieces);
    if (sameText(pieces, m_bytes)) {
        // The text stands; padding after it is cut off.
        if (m_size > m_bytes.size() && ::ftruncate(m_fd, off_t(m_bytes.size())) != 0)
            return failErrno({});
        return true;
    }
    // Every name of a hard-linked file must see the change, so the file itself is written.
    if (m_stat.st_nlink > 1)
        return writeInPlace(pieces, sizeOf(pieces));
    switch (replace(pieces)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::CannotKeep:
        break;
    }
    return writeInPlace(pieces, sizeOf(pieces));
}

// A new file in the target's folder. Where the file system allows, it has no name until it is
// complete (O_TMPFILE), so that a save killed half-way leaves nothing behind; name is then empty.
int SettingsFile::makeTemporary(QByteArray& name, mode_t mode) {
    name.clear();
    const int unnamed =
        ::open(folderOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return unnamed;
    const QByteArray stem = folderOf(m_target) + "/." + baseNameOf(m_target) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives an unnamed temporary file a name beside the target, just before it is renamed over it.
bool SettingsFile::nameTemporary(int fd, QByteArray& name) {
    if (!name.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray stem = folderOf(m_target) + "/." + baseNameOf(m_target) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

bool SettingsFile::createNew(const QList<QByteArray>& pieces) {
    // Written beside and renamed, so that a save cut short never leaves half a file. The mode
    // is what the user's umask gives a new file.
    QByteArray temporary;
    const int fd = makeTemporary(temporary, 0666);
    if (fd < 0)
        return failErrno(QStringLiteral("cannot create a file in the folder"));
    bool ok = writeAll(fd, pieces, 0) && syncFile(fd) == 0 && nameTemporary(fd, temporary);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), m_target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        errno = error;
        return failErrno({});
    }
    return true;
}

SettingsFile::Outcome SettingsFile::replace(const QList<QByteArray>& pieces) {
    // Only root can give a file to another user; anyone else writes another user's file in
    // place, so that it stays theirs.
    if (::geteuid() != 0 && m_stat.st_uid != ::geteuid())
        return Outcome::CannotKeep;
    QByteArray temporary;
    const int fd = makeTemporary(temporary, 0600);
    if (fd < 0)
        return Outcome::CannotKeep; // e.g. a read-only folder: the file itself may be writable
    auto drop = [&](Outcome outcome) {
        const int error = errno;
        ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        errno = error;
        return outcome;
    };
    if (!writeAll(fd, pieces, 0)) {
        failErrno({});
        return drop(Outcome::Failed);
    }
    // The mode after the owner: chown clears the setuid and setgid bits.
    struct stat made = {};
    if (::fchown(fd, m_stat.st_uid, m_stat.st_gid) != 0 ||
        ::fchmod(fd, m_stat.st_mode & 07777) != 0 || !copyAttributes(m_fd, fd) ||
        ::fstat(fd, &made) != 0 || made.st_uid != m_stat.st_uid || made.st_gid != m_stat.st_gid ||
        (made.st_mode & 07777) != (m_stat.st_mode & 07777))
        return drop(Outcome::CannotKeep);
    if (syncFile(fd) != 0) {
        failErrno({});
        return drop(Outcome::Failed);
    }
    if (!nameTemporary(fd, temporary))
        return drop(Outcome::CannotKeep);
    if (::close(fd) != 0) {
        failErrno({});
        ::unlink(temporary.constData());
        return Outcome::Failed;
    }
    if (::rename(temporary.constData(), m_target.constData()) != 0) {
        ::unlink(temporary.constData());
        return Outcome::CannotKeep;
    }
    return Outcome::Done;
}

// Written in place when the file cannot be replaced (hard links, another user's file, a folder the
// user cannot write): the whole new text in one write from the start, flushed, then cut to its
// length. A shorter text is first written padded with blanks to the old length, so that a kill
// between the write and the cut leaves the new text followed by blanks, which read as nothing,
// never the tail of the old text. The next Open leaves those blanks out, and the next save cuts
// them off.
bool SettingsFile::writeInPlace(const QList<QByteArray>& pieces, qsizetype size) {
    QList<QByteArray> padded = pieces;
    const qsizetype paddedSize = std::max(size, m_size);
    if (size < m_size)
        padded.append(QByteArray(m_size - size, ' '));
    // Reserve the room first, so that a full disk refuses before the old text is touched.
    if (paddedSize > m_size && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(paddedSize)) != 0 &&
        errno != EOPNOTSUPP)
        return failErrno({});
    if (!writeAll(m_fd, padded, 0) || syncFile(m_fd) != 0)
        return failErrno({});
    if (paddedSize > size && ::ftruncate(m_fd, off_t(size)) != 0)
        return failErrno({});
    return true;
}
