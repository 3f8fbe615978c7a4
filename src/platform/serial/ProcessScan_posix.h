#pragma once

#include "platform/serial/PortAccess.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Who has a device open, found by looking through the processes in /proc within a bounded time,
// and what program a process runs.
namespace PortAccess {

// The name the system gives the process (its comm), as PortError::Printable shows it.
QString commandOf(qint64 pid);

// Whether the running process is the program the lock names, by its comm (which the kernel cuts
// to 15 bytes), its executable and the first words of its command line; nullopt when none of them
// can be read.
std::optional<bool> runsProgram(qint64 pid, const QByteArray& program);

bool processRuns(qint64 pid);

// The first process other than this one that has the device open, if this user can see one.
std::optional<TPortHolder> otherHolder(const QString& devicePath);

// Whether the process has the device open, as Holders tells it: nullopt when this user may not
// look, the device cannot be looked at, or the time ran out first.
std::optional<bool> holdsDevice(qint64 pid, const QString& devicePath);

} // namespace PortAccess
