#pragma once

#include <QString>

#include <sys/stat.h>

// What to tell a user who may not open a device: which group has it, and what this user must do.
namespace PortAccess {

// What to tell a user that may not open the device: join the group that has it, log in anew,
// wait for the device to be given to the group, or, for a node that gives no group access and
// none of this user's, that a device rule or an administrator must grant it; whichever fits.
QString permissionAdvice(const QString& location, const struct stat& st);

} // namespace PortAccess
