#pragma once

#include "platform/common/Exception.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <cstdint>

// The enum lives in a namespace of its own only so that Q_ENUM_NS can give its enumerators'
// names (QMetaEnum) to logs and tests; the code names it TPortCause.
namespace PortCauseMeta {
Q_NAMESPACE

// Why a port could not be had, so that a caller can tell a cause that may settle by itself (a
// node not there yet, not yet given its group, held for a moment) from one that lasts.
enum class TPortCause : std::uint8_t {
    Other,        // settings refused, a read or write failed, anything not named below
    NoPortChosen, // the name is blank
    Missing,      // the name leads to no device
    NoPermission, // the device is there, but this user may not open it
    InUse,        // another process has the device or its lock
    NotSerial,    // a folder, a regular file, a device that is no terminal
    BadLock,      // the lock file is not a lock that this program can read
};
Q_ENUM_NS(TPortCause)

} // namespace PortCauseMeta
using TPortCause = PortCauseMeta::TPortCause;

// A failure of the serial port; its message ends in " (win error code: N)" where the system gave
// a code, and may go on with a second line that says why.
class EComPort : public Exception {
public:
    explicit EComPort(QString message, TPortCause cause = TPortCause::Other)
        : Exception(std::move(message)), m_cause(cause) {}
    TPortCause Cause() const noexcept { return m_cause; }

private:
    TPortCause m_cause;
};

// Every text the operator reads about the port: the first lines with their Windows error numbers,
// and the second lines that say why and what to do. Nothing else writes such a text.
namespace PortError {

// "text (win error code: N)"
QString WithCode(const char* text, int winCode);

// "Unable to open com port (win error code: N)", with the explanation as a second line.
QString OpenFailedText(int winCode, const QString& explanation);
EComPort OpenFailed(TPortCause cause, int winCode, const QString& explanation);
// Throws OpenFailed(cause, winCode, explanation).
[[noreturn]] void RefuseOpen(TPortCause cause, int winCode, const QString& explanation);

// The port opened, but a line setting was refused.
EComPort SettingRefused(int winCode);
// A write or read on the port failed; code says why (invalid handle, time-out, device lost).
QString WriteFailedText(int winCode);
QString ReadFailedText(int winCode);
// The port's settings file could not be read or written; detail may add a line of its own.
EComPort LoadFailed(const QString& detail = {});
EComPort StoreFailed(const QString& detail);

// A text from another program (a process name, a lock file's contents) as plain, one-line text:
// line breaks, control and direction characters, and bytes that are no UTF-8 shown escaped (\n,
// \x1b, \u202e), a backslash doubled, cut to at most maxChars characters with "..." after.
QString Printable(QByteArrayView raw, int maxChars = 64);

// The second lines. port is the name as the operator gave it; a program's name is passed
// through Printable by the caller.
namespace Why {
QString NoPortChosen();
QString NoSuchPort(const QString& port);
QString LinkLeadsNowhere(const QString& port, const QString& target);
QString Folder(const QString& port);
QString NotSerialPort(const QString& port);
// path: the system's own words for error number errorNumber.
QString SystemError(const QString& path, int errorNumber);

// Not in the group that has the device: join it.
QString JoinGroup(const QString& port, const QString& group);
// In the group in the user database, but not in this session's groups.
QString NewLoginNeeded(const QString& port, const QString& group);
// In the group, but the device does not give that group read and write (yet): a node that udev
// has not given its group.
QString GroupHasNoRights(const QString& port, const QString& group, const QString& owner,
                         const QString& ownerGroup, unsigned mode);
// The node gives its group no access, and its group is none of the user's: a node that no device
// rule gave to a group. Joining a group would not help; a rule or an administrator must.
QString GivenToNoGroup(const QString& port, const QString& owner, const QString& ownerGroup,
                       unsigned mode);
// In the group that has read and write, and still refused.
QString RefusedInGroup(const QString& port, const QString& group);

// program: a printable name, or empty when the system names none.
QString InUseBy(const QString& port, qint64 pid, const QString& program);
// Busy, and no process that this user can see has it open.
QString BusyWithoutHolder(const QString& port);
QString LockedByAnother(const QString& port, const QString& lockPath);

QString StaleLockOfOtherUser(const QString& lockPath, qint64 pid);
QString ReusedLockOfOtherUser(const QString& lockPath, qint64 pid, const QString& program);
// what: "a named pipe", "a symbolic link", ... (the file is not a regular file)
QString LockNotAFile(const QString& lockPath, const QString& what);
// errorNumber: why the lock could not be opened, examined or locked.
QString LockUnreadable(const QString& lockPath, int errorNumber);
QString LockNamesNoProcess(const QString& lockPath);
} // namespace Why

} // namespace PortError
