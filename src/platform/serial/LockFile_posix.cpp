#include "platform/serial/LockFile_posix.h"

#include "platform/serial/FileReads_posix.h"
#include "platform/serial/PortAccess.h"
#include "platform/serial/ProcessScan_posix.h"
#include "platform/serial/WinErrorMap.h"

#include <cerrno>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortAccess {

namespace {

const QString kDevFolder = QStringLiteral("/dev/");

// A lock is a process number and perhaps a program's name and the host: some tens of bytes. A
// longer file is no lock, and is not read further.
constexpr qsizetype kLockMaxBytes = 512;
// A lock younger than this may belong to a program that has taken it and not yet opened the
// device; it is never judged by the device's descriptors.
constexpr qint64 kLockSettleSeconds = 10;
// The highest process number Linux hands out.
constexpr qint64 kPidMax = 4194304;

// What a lock file says: the owner's number, and the program's name where the lock gives one
// (terminal programs after the number, the serial port's own lock on the second line).
struct LockOwner {
    qint64 pid = 0;
    QByteArray program;
};

std::optional<LockOwner> parseLock(const QByteArray& text) {
    const qsizetype lineEnd = text.indexOf('\n');
    const QList<QByteArray> words =
        (lineEnd < 0 ? text : text.left(lineEnd)).simplified().split(' ');
    const QByteArray& number = words.first();
    if (number.isEmpty() || number.size() > 10)
        return std::nullopt;
    for (char c : number) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    LockOwner owner;
    owner.pid = number.toLongLong();
    if (owner.pid <= 0 || owner.pid > kPidMax)
        return std::nullopt;
    if (words.size() > 1) {
        owner.program = words[1];
    } else if (lineEnd >= 0) {
        const qsizetype next = text.indexOf('\n', lineEnd + 1);
        owner.program = text.mid(lineEnd + 1, next < 0 ? -1 : next - lineEnd - 1).trimmed();
    }
    return owner;
}

QString kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("no regular file");
}

// The lock file's first bytes, read from the descriptor without waiting; nullopt when the file is
// longer than a lock can be.
std::optional<QByteArray> readLock(int fd, const struct stat& st) {
    if (st.st_size > kLockMaxBytes)
        return std::nullopt;
    // One byte more than a lock may have tells a file that grew since it was looked at.
    QByteArray bytes = readFromStart(fd, kLockMaxBytes + 1);
    if (bytes.size() > kLockMaxBytes)
        return std::nullopt;
    return bytes;
}

bool isYoung(const struct stat& st) {
    const qint64 age = qint64(std::time(nullptr)) - qint64(st.st_mtim.tv_sec);
    return age < kLockSettleSeconds; // one from the future counts as young too
}

// Whether the process that a lock names may be using the port. A process that holds the device
// is using it, whatever name it runs under (a terminal program run by an interpreter). Otherwise
// false only where it plainly is not: it no longer runs, it is another program than the lock
// names (its number was reused), or, for a lock older than a few seconds, this user sees all its
// descriptors and none is the device.
bool ownerMayUse(const LockOwner& owner, const QString& devicePath, const struct stat& lock) {
    if (!processRuns(owner.pid))
        return false;
    const std::optional<bool> holds = holdsDevice(owner.pid, devicePath);
    if (holds == true)
        return true;
    if (!owner.program.isEmpty() && runsProgram(owner.pid, owner.program) == false)
        return false;
    if (!isYoung(lock) && holds == false)
        return false;
    return true;
}

[[noreturn]] void refuseInUse(const QString& location, const QString& lockPath,
                              const std::optional<LockOwner>& owner) {
    if (!owner)
        PortError::RefuseOpen(TPortCause::InUse, WinError::AccessDenied,
                              PortError::Why::LockedByAnother(location, lockPath));
    QString program = commandOf(owner->pid);
    if (program.isEmpty())
        program = PortError::Printable(owner->program);
    PortError::RefuseOpen(TPortCause::InUse, WinError::AccessDenied,
                          PortError::Why::InUseBy(location, owner->pid, program));
}

} // namespace

void clearLock(const QString& location, const QString& devicePath, const QString& lockPath) {
    const QByteArray path = encoded(lockPath);
    // The path may change under us (another opener takes the lock over); each turn looks at what
    // stands there now. A few turns are plenty: each needs another program to act in between.
    for (int turn = 0; turn < 8; ++turn) {
        const Fd fd(
            ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            const int cause = errno;
            if (cause == ENOENT)
                return;
            struct stat st {};
            if (cause == ELOOP || (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)))
                PortError::RefuseOpen(
                    TPortCause::BadLock, WinError::AccessDenied,
                    PortError::Why::LockNotAFile(
                        lockPath, kindOfFile(cause == ELOOP ? S_IFLNK : st.st_mode)));
            PortError::RefuseOpen(TPortCause::BadLock, WinError::AccessDenied,
                                  PortError::Why::LockUnreadable(lockPath, cause));
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0)
            PortError::RefuseOpen(TPortCause::BadLock, WinError::AccessDenied,
                                  PortError::Why::LockUnreadable(lockPath, errno));
        if (!S_ISREG(opened.st_mode))
            PortError::RefuseOpen(
                TPortCause::BadLock, WinError::AccessDenied,
                PortError::Why::LockNotAFile(lockPath, kindOfFile(opened.st_mode)));

        // The serial port holds a file lock on its own lock file for as long as it has the port,
        // and so does whoever is taking a stale one over right now: the lock then names who.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            if (cause == EWOULDBLOCK) {
                const std::optional<QByteArray> text = readLock(fd.get(), opened);
                refuseInUse(location, lockPath, text ? parseLock(*text) : std::nullopt);
            }
            PortError::RefuseOpen(TPortCause::BadLock, WinError::AccessDenied,
                                  PortError::Why::LockUnreadable(lockPath, cause));
        }
        // Held now, by us alone among those who lock before they remove. Only the file that was
        // opened may go: if the path names another file meanwhile, look again.
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0 || now.st_dev != opened.st_dev ||
            now.st_ino != opened.st_ino)
            continue;
        // Read under the lock, so that what is judged is what the owner last wrote.
        const std::optional<QByteArray> held = readLock(fd.get(), now);
        const std::optional<LockOwner> heldOwner = held ? parseLock(*held) : std::nullopt;
        if (!heldOwner) {
            // Empty and new: a program that has just made it and is writing it.
            if (held && held->trimmed().isEmpty() && isYoung(now))
                refuseInUse(location, lockPath, std::nullopt);
            PortError::RefuseOpen(TPortCause::BadLock, WinError::AccessDenied,
                                  PortError::Why::LockNamesNoProcess(lockPath));
        }
        if (heldOwner->pid == ::getpid() || ownerMayUse(*heldOwner, devicePath, now))
            refuseInUse(location, lockPath, heldOwner);
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            const bool runs = processRuns(heldOwner->pid);
            PortError::RefuseOpen(
                TPortCause::InUse, WinError::AccessDenied,
                runs ? PortError::Why::ReusedLockOfOtherUser(lockPath, heldOwner->pid,
                                                             commandOf(heldOwner->pid))
                     : PortError::Why::StaleLockOfOtherUser(lockPath, heldOwner->pid));
        }
        return; // closing the descriptor lets the next opener look
    }
    refuseInUse(location, lockPath, std::nullopt);
}

QString LockPath(const QString& devicePath) {
    QString name =
        devicePath.startsWith(kDevFolder) ? devicePath.mid(kDevFolder.size()) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QStringLiteral("/LCK.."));
    // The serial port's own choice: the first of these folders that this user may read, and
    // write to unless the lock is there already.
    static const char* const folders[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                          "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                          "/var/lock/lockdev", "/run/lock"};
    for (const char* folder : folders) {
        const QString path = QLatin1String(folder) + name;
        if (::access(folder, R_OK) == 0 && (QFile::exists(path) || ::access(folder, W_OK) == 0))
            return path;
    }
    return QStringLiteral("/tmp") + name;
}

} // namespace PortAccess
