/*
 * Decides on Unix whether a port name can be opened by this program alone, and on other systems
 * does little more than pass the name through. Claim follows the name to the device with realpath,
 * checks its type and this user's access, then reads the lock file at LockPath and removes it when
 * its owner no longer runs. RefuseShared runs after opening and uses Holders, which scans /proc
 * for other processes that have the same device open. Every refusal leaves through refuse, which
 * throws EComPort with a TPortCause and text built by OpenErrorText.
 */
#include "platform/serial/PortAccess.h"

#include "platform/serial/ComPort.h"
#include "platform/serial/WinErrorMap.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PortAccess {

// The first line is ComErrorText's for the code; the explanation goes on a second line only when
// it is not empty.
QString OpenErrorText(int winCode, const QString& explanation) {
    QString text = ComErrorText("Unable to open com port", winCode);
    if (!explanation.isEmpty())
        text += QLatin1Char('\n') + explanation;
    return text;
}

namespace {

// Claim and RefuseShared both throw through here, so callers get one exception type that carries
// both the message and the cause.
[[noreturn]] void refuse(TPortCause cause, int winCode, const QString& explanation) {
    throw EComPort(OpenErrorText(winCode, explanation), cause);
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

// The trailing slash matters: SystemLocation turns "ttyUSB0" into "/dev/ttyUSB0", and LockPath
// strips exactly this prefix.
const QString kDevFolder = QStringLiteral("/dev/");

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// comm holds the process's short command name. This returns empty when the process is gone or its
// entry cannot be read, and inUseText then shows only the number.
QString commandOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

// ChangedNs is ctime in nanoseconds, so tv_sec 2 and tv_nsec 5 give 2000000005. Together with rdev
// and inode, it lets TPortDevice's == tell a replugged device from the one that went away.
TPortDevice identify(const QString& path, const struct stat& st) {
    TPortDevice device;
    device.Path = path;
    device.Device = st.st_rdev;
    device.Inode = st.st_ino;
    device.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return device;
}

QString causeText(const QString& path, int cause) {
    return QStringLiteral("%1: %2.").arg(path, QString::fromLocal8Bit(strerror(cause)));
}

// Signal 0 only checks that the process exists. EPERM means it exists under another user, so it
// still counts as running.
bool processRuns(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// For example, holder {1234, "minicom"} gives "/dev/ttyUSB0 is in use by minicom (process 1234).";
// with no command it says "process 1234".
QString inUseText(const QString& device, const TPortHolder& holder) {
    const QString who = holder.Command.isEmpty()
                            ? QStringLiteral("process %1").arg(holder.Pid)
                            : QStringLiteral("%1 (process %2)").arg(holder.Command).arg(holder.Pid);
    return QStringLiteral("%1 is in use by %2. Close that program or choose another port.")
        .arg(device, who);
}

// The pseudo-terminal number behind /dev/pts/N, or -1 for any other device.
int ptyIndex(const QString& devicePath) {
    static const QString pts = QStringLiteral("/dev/pts/");
    if (!devicePath.startsWith(pts))
        return -1;
    bool ok = false;
    // "/dev/pts/7" gives 7, while "/dev/pts/ptmx" fails toInt and gives -1.
    const int index = devicePath.mid(pts.size()).toInt(&ok);
    return ok ? index : -1;
}

// Whether descriptor fd of the process is a pseudo-terminal master for that number.
bool isMasterOf(const QByteArray& fdinfoPath, int index) {
    QFile info(QString::fromLocal8Bit(fdinfoPath));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    // The fdinfo of a ptmx descriptor carries a tty-index line, and the first one decides.
    // "tty-index:" is 10 bytes, hence mid(10).
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == index;
    }
    return false;
}

// The lock file's owner, or 0 when the file is missing or names none.
qint64 lockOwner(const QString& lockPath) {
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    // Ours hold the number alone on the first line; terminal programs follow it with their name.
    const QList<QByteArray> words = lock.readLine(128).simplified().split(' ');
    bool ok = false;
    // simplified trims and collapses spaces, so "  1234 minicom\n" splits into "1234" and
    // "minicom". A non-numeric, zero or negative first word yields 0, which Claim treats as no
    // owner.
    const qint64 pid = words.first().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString groupWithAccess(const struct stat& st) {
    // The device's group is named only when it has both read and write; otherwise the advice falls
    // back to "dialout".
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        if (const group* g = ::getgrgid(st.st_gid))
            return QString::fromLocal8Bit(g->gr_name);
    }
    return QStringLiteral("dialout");
}

} // namespace

QString SystemLocation(const QString& portName) {
    // A name starting with '/' or '.' is taken as a path as given, so "./pty" stays unchanged.
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1Char('.')))
        return portName;
    return kDevFolder + portName;
}

bool NamesPseudoTerminal(const QString& portName) {
    return ptyIndex(SystemLocation(portName)) >= 0;
}

TPortDevice Resolve(const QString& portName) {
    TPortDevice device;
    if (portName.trimmed().isEmpty())
        return device;
    // Both a name that resolves nowhere and a failed stat leave the device empty, so Exists() is
    // false.
    char* real = ::realpath(encoded(SystemLocation(portName)).constData(), nullptr);
    if (!real)
        return device;
    struct stat st {};
    if (::stat(real, &st) == 0)
        device = identify(QFile::decodeName(real), st);
    std::free(real);
    return device;
}

QString LockPath(const QString& devicePath) {
    // "/dev/ttyUSB0" becomes "/LCK..ttyUSB0". A path outside /dev keeps its slashes, which become
    // underscores: "/home/a/p" gives "/LCK.._home_a_p".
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
        // An existing lock in a readable folder wins even when that folder is not writable, so a
        // lock another program left is found. When no folder fits, the lock goes in /tmp.
        if (::access(folder, R_OK) == 0 && (QFile::exists(path) || ::access(folder, W_OK) == 0))
            return path;
    }
    return QStringLiteral("/tmp") + name;
}

QList<TPortHolder> Holders(const QString& devicePath) {
    QList<TPortHolder> holders;
    const QByteArray wanted = encoded(devicePath);
    const int index = ptyIndex(devicePath);
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return holders;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // strtol must consume the whole name, which skips entries such as "self" and "sys".
        if (pid <= 0 || *end != '\0')
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue; // another user's process: not ours to look into
        bool holds = false;
        bool farEnd = false;
        char target[4096];
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            // readlinkat does not terminate the buffer with a zero, so the link is built from its
            // length n.
            const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target - 1);
            if (n <= 0)
                continue;
            const QByteArray link(target, n);
            // The fd links in /proc show the path of the opened file, so a process that opened the
            // device through a symlink still matches the resolved path.
            if (link == wanted)
                holds = true;
            else if (index >= 0 && link == "/dev/ptmx" &&
                     isMasterOf(QByteArray("/proc/") + entry->d_name + "/fdinfo/" + fd->d_name,
                                index))
                farEnd = true;
        }
        ::closedir(fds);
        // A process that holds both the pty and its matching master is the terminal's other end,
        // not a competing reader, so it is left out.
        if (holds && !farEnd)
            holders.append({pid, commandOf(pid)});
    }
    ::closedir(proc);
    return holders;
}

// The checks run in a fixed order: blank name, resolution, file type, permission, then the lock.
// Each failure throws, and on success the identity comes from the same stat the checks used.
TPortDevice Claim(const QString& portName) {
    // A blank name would otherwise become the folder "/dev/".
    if (portName.trimmed().isEmpty())
        refuse(TPortCause::NoPortChosen, WinError::FileNotFound,
               QStringLiteral("No port is chosen. Choose one in the "
                              "\"Setup\" dialog."));
    const QString location = SystemLocation(portName);
    const QByteArray path = encoded(location);
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) {
        const int cause = errno;
        struct stat link {};
        // realpath fails with ENOENT on a dangling link too. lstat tells that case apart so the
        // message can name where the link points.
        if (cause == ENOENT && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            refuse(TPortCause::Missing, WinError::FileNotFound,
                   QStringLiteral("%1 leads to %2, which does not exist. Check that the adapter "
                                  "is plugged in, or choose another port.")
                       .arg(location, QFileInfo(location).symLinkTarget()));
        if (cause == ENOENT)
            refuse(TPortCause::Missing, WinError::FileNotFound,
                   QStringLiteral("There is no port %1. Check that the adapter is plugged in, or "
                                  "choose another port.")
                       .arg(location));
        refuse(TPortCause::Other, WinErrorMap::FromErrno(cause), causeText(location, cause));
    }
    const QString devicePath = QFile::decodeName(real);
    std::free(real);

    struct stat st {};
    // The device can vanish between realpath and stat, so a failure here is reported against the
    // resolved path.
    if (::stat(encoded(devicePath).constData(), &st) != 0) {
        const int cause = errno;
        refuse(TPortCause::Other, WinErrorMap::FromErrno(cause), causeText(devicePath, cause));
    }
    if (S_ISDIR(st.st_mode))
        refuse(TPortCause::NotSerial, WinErrorMap::FromErrno(EISDIR),
               QStringLiteral("%1 is a folder, not a serial port.").arg(location));
    if (!S_ISCHR(st.st_mode))
        refuse(TPortCause::NotSerial, WinErrorMap::FromErrno(ENOTTY),
               QStringLiteral("%1 is not a serial port.").arg(location));
    // Only EACCES and EPERM lead to group advice; other access errors are left for the open itself
    // to report.
    if (::access(encoded(devicePath).constData(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        const QString group = groupWithAccess(st);
        refuse(TPortCause::NoPermission, WinError::AccessDenied,
               QStringLiteral("You have no permission to use %1. Add your user to the group "
                              "\"%2\" (sudo adduser $USER %2), then log out and log in again.")
                   .arg(location, group));
    }

    // The lock: a live owner keeps the port; a dead one's lock is taken over when this user may
    // delete it.
    const QString lockPath = LockPath(devicePath);
    if (const qint64 owner = lockOwner(lockPath)) {
        // This process's own pid counts as a live owner too, so a second opening within the same
        // program is refused.
        if (owner == ::getpid() || processRuns(owner))
            refuse(TPortCause::InUse, WinError::AccessDenied,
                   inUseText(location, {owner, commandOf(owner)}));
        // ENOENT means another opener removed the stale lock first, which is accepted.
        if (::unlink(encoded(lockPath).constData()) != 0 && errno != ENOENT)
            refuse(TPortCause::InUse, WinError::AccessDenied,
                   QStringLiteral("The lock file %1 was left by process %2, which no longer "
                                  "runs. Ask an administrator to delete it, then try again.")
                       .arg(lockPath)
                       .arg(owner));
    }
    return identify(devicePath, st);
}

void RefuseShared(const QString& portName, const QString& devicePath) {
    const qint64 self = ::getpid();
    // Only processes other than this one matter, since this program now has the device open
    // itself.
    for (const TPortHolder& holder : Holders(devicePath)) {
        if (holder.Pid != self)
            refuse(TPortCause::InUse, WinError::AccessDenied,
                   inUseText(SystemLocation(portName), holder));
    }
}

#else

// The name is used as given, with no device folder.
QString SystemLocation(const QString& portName) {
    return portName;
}

bool NamesPseudoTerminal(const QString&) {
    return false;
}

TPortDevice Resolve(const QString& portName) {
    TPortDevice device;
    // A name the serial port list does not know leaves Path empty, so Exists() is false.
    if (!QSerialPortInfo(portName).isNull())
        device.Path = portName;
    return device;
}

QString LockPath(const QString&) {
    return {};
}

QList<TPortHolder> Holders(const QString&) {
    return {};
}

// Only a blank name is refused here, with no explanation line. Any other name goes to Resolve,
// whose result may be empty.
TPortDevice Claim(const QString& portName) {
    if (portName.trimmed().isEmpty())
        refuse(TPortCause::NoPortChosen, WinError::FileNotFound, QString());
    return Resolve(portName);
}

void RefuseShared(const QString&, const QString&) {}

#endif

} // namespace PortAccess
