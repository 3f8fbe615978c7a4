#pragma once

#include "platform/serial/PortError.h"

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
    QString Command; // as PortError::Printable shows it; empty when the system names none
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

// Processes that have the device open, as far as this user may look, the programs with the fewest
// descriptors first, within a bounded time (some tens of milliseconds, however many descriptors
// the machine holds). A descriptor counts by the device it is open on, whatever name it was opened
// by; for a pseudo-terminal, by the node itself, since another devpts instance (a container's)
// has terminals under the same numbers. The far end of a pseudo-terminal (the process that holds
// its master too, opened through whichever ptmx) does not count.
QList<TPortHolder> Holders(const QString& devicePath);

// Checks that the port can be opened by this program alone and returns the device to open.
// Throws EComPort "Unable to open com port (win error code: N)" with a second line that says why
// and what to do.
//
// The lock file is outside input: it is opened without blocking and without following a link,
// read only when it is a regular file, and only its first bytes. One that is not a regular file
// or names no process is refused (BadLock). One that names a process is stale, and removed, when
// no process holds a file lock (flock) on it and
//   - the process no longer runs, or
//   - the process does not have the device open (or this user cannot see whether it does), and
//     the lock names a program and the process is another program, or
//   - the lock is older than a few seconds, this user may see the process's descriptors, and none
//     of them is the device.
// A process that has the device open keeps its lock, whatever name it runs under.
// Any other lock keeps the port (InUse). The removal holds the file lock on the very file that was
// read and checks that the path still names it, so that of two openers only one takes it over.
TPortDevice Claim(const QString& portName);

// Once this program has the device open and locked: throws as Claim does when another process
// has it open too without a lock (a terminal program, a cat), which would split the input.
// Looked at after opening, so that a device that is no serial port is told as such, and a
// second panel starting meanwhile meets the lock.
void RefuseShared(const QString& portName, const QString& devicePath);

// Why the serial port refused to open a device that Claim passed: systemError is the system's
// error number of that attempt, lockRefused whether the serial port reported its lock or a
// permission as the cause.
EComPort OpenRefusal(const QString& portName, const QString& devicePath, int systemError,
                     bool lockRefused);

} // namespace PortAccess
