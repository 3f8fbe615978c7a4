#include "platform/serial/PortAdvice_posix.h"

#include "platform/serial/PortError.h"

#include <QList>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace PortAccess {

namespace {

QString nameOfUser(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString nameOfGroup(gid_t gid) {
    if (const group* g = ::getgrgid(gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(gid);
}

// Whether this process has the group now: its own group or one of its supplementary groups.
bool sessionHasGroup(gid_t gid) {
    if (::getegid() == gid || ::getgid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    QList<gid_t> groups(count);
    const int n = ::getgroups(count, groups.data());
    for (int i = 0; i < n; ++i) {
        if (groups[i] == gid)
            return true;
    }
    return false;
}

// Whether the user database gives this user the group (as a login would now).
bool userHasGroup(gid_t gid) {
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw)
        return false;
    const QByteArray name(pw->pw_name);
    const gid_t primary = pw->pw_gid;
    if (primary == gid)
        return true;
    int count = 64;
    QList<gid_t> groups(count);
    if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[i] == gid)
            return true;
    }
    return false;
}

} // namespace

QString permissionAdvice(const QString& location, const struct stat& st) {
    const QString owner = nameOfUser(st.st_uid);
    const QString ownerGroup = nameOfGroup(st.st_gid);
    const unsigned mode = st.st_mode & 07777;
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        if (sessionHasGroup(st.st_gid))
            return PortError::Why::RefusedInGroup(location, ownerGroup);
        if (userHasGroup(st.st_gid))
            return PortError::Why::NewLoginNeeded(location, ownerGroup);
        return PortError::Why::JoinGroup(location, ownerGroup);
    }
    // The node gives its group nothing. A node a moment old is root's alone until the device rules
    // give it to its group, dialout for a serial port: a user of that group waits for it.
    if (sessionHasGroup(st.st_gid))
        return PortError::Why::GroupHasNoRights(location, ownerGroup, owner, ownerGroup, mode);
    if (const group* dialout = ::getgrnam("dialout"); dialout && sessionHasGroup(dialout->gr_gid))
        return PortError::Why::GroupHasNoRights(location, QStringLiteral("dialout"), owner,
                                                ownerGroup, mode);
    // A node that stays so (one that no device rule gives to a group): joining a group or logging
    // in anew would not help.
    return PortError::Why::GivenToNoGroup(location, owner, ownerGroup, mode);
}

} // namespace PortAccess
