#pragma once

#include <QList>
#include <QString>

// The device file a port name leads to, as it was when looked at: its path after all links and
// its identity, so that a device that came back is told from the one that went away.
struct TPortDevice {
    QString Path; // empty when the name leads nowhere
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 ChangedNs = 0;

    bool Exists() const { return !Path.isEmpty(); }
    bool operator==(const TPortDevice&) const = default;
};

// A process that has a device open.
struct TPortHolder {
    qint64 Pid = 0;
    QString Command;
};

// Decides whether this program may have a port to itself before it opens it: follows the name to
// the device, says why the device cannot be had (missing, not a serial port, no permission, in
// use, a lock left behind) and takes over a lock whose owner no longer runs.
namespace PortAccess {

// The device path a port name stands for: a bare name is a device in /dev.
QString SystemLocation(const QString& portName);

// Whether the name itself is a pseudo-terminal (/dev/pts/N), not a link to one. Such a device
// never comes back once gone: the next one under its number belongs to another program.
bool NamesPseudoTerminal(const QString& portName);

// The device that the name leads to now, links followed.
TPortDevice Resolve(const QString& portName);

// The lock file that opening this device takes and that closing removes; the serial port takes
// it itself, named after the device path it is given.
QString LockPath(const QString& devicePath);

// Processes that have the device open, as far as this user may look; the far end of a
// pseudo-terminal (the process that holds its master too) does not count.
QList<TPortHolder> Holders(const QString& devicePath);

// Checks that the port can be opened by this program alone and returns the device to open.
// Throws EComPort "Unable to open com port (win error code: N)" with a second line that says why
// and what to do. A lock file whose process no longer runs is removed when this user may.
TPortDevice Claim(const QString& portName);

// Once this program has the device open and locked: throws as Claim does when another process
// has it open too without a lock (a terminal program, a cat), which would split the input.
// Looked at after opening, so that a device that is no serial port is told as such, and a
// second panel starting meanwhile meets the lock.
void RefuseShared(const QString& portName, const QString& devicePath);

// "Unable to open com port (win error code: N)", with the explanation as a second line.
QString OpenErrorText(int winCode, const QString& explanation);

} // namespace PortAccess
