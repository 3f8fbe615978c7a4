#pragma once

#include <QString>

// The lock file that a port's opener takes: read as outside input, judged stale or kept.
namespace PortAccess {

// Returns once no lock file stands at lockPath, having removed a stale one; throws when a lock
// keeps the port or cannot be read as a lock.
void clearLock(const QString& location, const QString& devicePath, const QString& lockPath);

} // namespace PortAccess
