/*
 * Carries out the same PortAccess entry points by composing helpers: clearLock judges and removes
 * lock files, otherHolder finds other processes on the device, permissionAdvice words access
 * problems, and PortError builds the exceptions. Claim checks a name before opening and leaves the
 * lock path free. OpenRefusal runs after the serial port's own open has failed: it turns that
 * open's error number and lock flag into an EComPort with a cause and advice, returning it rather
 * than throwing.
 */
#include "platform/serial/PortAccess.h"

#include "platform/serial/FileReads_posix.h"
#include "platform/serial/LockFile_posix.h"
#include "platform/serial/PortAdvice_posix.h"
#include "platform/serial/ProcessScan_posix.h"
#include "platform/serial/WinErrorMap.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace PortAccess {

namespace {

// SystemLocation prefixes this to a bare name, so "ttyS0" becomes "/dev/ttyS0".
const QString kDevFolder = QStringLiteral("/dev/");

// The pseudo-terminal number behind /dev/pts/N, or -1 for any other device.
int ptyIndex(const QString& devicePath) {
    // "/dev/pts/3" gives 3; anything not under this folder, or not numeric after it, gives -1.
    static const QString pts = QStringLiteral("/dev/pts/");
    if (!devicePath.startsWith(pts))
        return -1;
    bool ok = false;
    const int index = devicePath.mid(pts.size()).toInt(&ok);
    return ok ? index : -1;
}

TPortDevice identify(const QString& path, const struct stat& st) {
    TPortDevice device;
    device.Path = path;
    device.Device = st.st_rdev;
    device.Inode = st.st_ino;
    // ctime in nanoseconds (for example tv_sec 1 and tv_nsec 7 give 1000000007), which together
    // with rdev and inode tells a replugged device from the old one.
    device.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return device;
}

} // namespace

QString SystemLocation(const QString& portName) {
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
    // An empty device comes back when the name resolves nowhere or stat fails.
    char* real = ::realpath(encoded(SystemLocation(portName)).constData(), nullptr);
    if (!real)
        return device;
    struct stat st {};
    if (::stat(real, &st) == 0)
        device = identify(QFile::decodeName(real), st);
    std::free(real);
    return device;
}

// Refusals come in order: blank name, unresolvable name, a folder or non-character device, no
// read-write access, then the lock.
TPortDevice Claim(const QString& portName) {
    // A blank name would otherwise become the folder "/dev/".
    if (portName.trimmed().isEmpty())
        PortError::RefuseOpen(TPortCause::NoPortChosen, WinError::FileNotFound,
                              PortError::Why::NoPortChosen());
    const QString location = SystemLocation(portName);
    const QByteArray path = encoded(location);
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) {
        const int cause = errno;
        struct stat link {};
        // realpath also reports ENOENT for a dangling link; lstat distinguishes it, so the message
        // names the link's target.
        if (cause == ENOENT && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            PortError::RefuseOpen(
                TPortCause::Missing, WinError::FileNotFound,
                PortError::Why::LinkLeadsNowhere(location, QFileInfo(location).symLinkTarget()));
        if (cause == ENOENT)
            PortError::RefuseOpen(TPortCause::Missing, WinError::FileNotFound,
                                  PortError::Why::NoSuchPort(location));
        PortError::RefuseOpen(TPortCause::Other, WinErrorMap::FromErrno(cause),
                              PortError::Why::SystemError(location, cause));
    }
    const QString devicePath = QFile::decodeName(real);
    std::free(real);

    struct stat st {};
    if (::stat(encoded(devicePath).constData(), &st) != 0) {
        const int cause = errno;
        PortError::RefuseOpen(TPortCause::Other, WinErrorMap::FromErrno(cause),
                              PortError::Why::SystemError(devicePath, cause));
    }
    if (S_ISDIR(st.st_mode))
        PortError::RefuseOpen(TPortCause::NotSerial, WinErrorMap::FromErrno(EISDIR),
                              PortError::Why::Folder(location));
    if (!S_ISCHR(st.st_mode))
        PortError::RefuseOpen(TPortCause::NotSerial, WinErrorMap::FromErrno(ENOTTY),
                              PortError::Why::NotSerialPort(location));
    // permissionAdvice decides from the node's mode and group which advice fits this user.
    if (::access(encoded(devicePath).constData(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM))
        PortError::RefuseOpen(TPortCause::NoPermission, WinError::AccessDenied,
                              permissionAdvice(location, st));

    // The serial port reads an existing lock file with a blocking open and no bound; it must meet
    // none. This leaves the path free, or refuses.
    clearLock(location, devicePath, LockPath(devicePath));
    return identify(devicePath, st);
}

void RefuseShared(const QString& portName, const QString& devicePath) {
    // Throws the same InUse refusal as Claim when otherHolder reports a process.
    if (const std::optional<TPortHolder> holder = otherHolder(devicePath))
        PortError::RefuseOpen(
            TPortCause::InUse, WinError::AccessDenied,
            PortError::Why::InUseBy(SystemLocation(portName), holder->Pid, holder->Command));
}

EComPort OpenRefusal(const QString& portName, const QString& devicePath, int systemError,
                     bool lockRefused) {
    // The port name is used in messages as given, not resolved.
    const QString port = portName;
    const QString lockPath = lockRefused ? LockPath(devicePath) : QString();
    // The serial port's lock, taken by another program since the checks: a second opener.
    struct stat lock {};
    // EBUSY is reported through the holder instead. lstat makes a lock file count even when it is
    // a link. clearLock throws its own refusal, which is returned as-is, when the lock keeps the
    // port. When clearLock removes the lock instead, this attempt still reports it as held by
    // another opener.
    if (lockRefused && systemError != EBUSY && ::lstat(encoded(lockPath).constData(), &lock) == 0) {
        try {
            clearLock(port, devicePath, lockPath);
        } catch (const EComPort& e) {
            return e;
        }
        return PortError::OpenFailed(TPortCause::InUse, WinError::AccessDenied,
                                     PortError::Why::LockedByAnother(port, lockPath));
    }
    // A failure with no error number is mapped as EIO, so a code is always produced.
    const int code = WinErrorMap::FromErrno(systemError != 0 ? systemError : EIO);
    switch (systemError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortError::OpenFailed(TPortCause::Missing, code, PortError::Why::NoSuchPort(port));
    case EACCES:
    case EPERM: {
        struct stat st {};
        // The device may be gone by now; in that case the advice names the dialout group.
        const QString advice = ::stat(encoded(devicePath).constData(), &st) == 0
                                   ? permissionAdvice(port, st)
                                   : PortError::Why::JoinGroup(port, QStringLiteral("dialout"));
        return PortError::OpenFailed(TPortCause::NoPermission, code, advice);
    }
    case EBUSY: {
        const std::optional<TPortHolder> holder = otherHolder(devicePath);
        // A busy device with no visible holder gets its own message.
        return PortError::OpenFailed(
            TPortCause::InUse, code,
            holder ? PortError::Why::InUseBy(port, holder->Pid, holder->Command)
                   : PortError::Why::BusyWithoutHolder(port));
    }
    case ENOTTY:
    case EINVAL:
        return PortError::OpenFailed(TPortCause::NotSerial, code,
                                     PortError::Why::NotSerialPort(port));
    default:
        break;
    }
    // Reached when the error number matched no case above; a lock refusal then still reports the
    // lock.
    if (lockRefused)
        return PortError::OpenFailed(TPortCause::InUse, WinError::AccessDenied,
                                     PortError::Why::LockedByAnother(port, lockPath));
    // The message then carries no explanation line.
    return PortError::OpenFailed(TPortCause::Other, code, QString());
}

} // namespace PortAccess
