#include "platform/serial/PortAdvice_posix.h"

#include "platform/serial/PortError.h"

#include <QList>

#include <optional>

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
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // A device that gives its group nothing yet (a node a moment old) is meant for dialout.
    QString groupName = QStringLiteral("dialout");
    std::optional<gid_t> gid;
    if (groupMayUse) {
        gid = st.st_gid;
        groupName = nameOfGroup(st.st_gid);
    } else if (const group* g = ::getgrnam("dialout")) {
        gid = g->gr_gid;
    }
    if (!gid)
        return PortError::Why::JoinGroup(location, groupName);
    if (sessionHasGroup(*gid)) {
        if (groupMayUse)
            return PortError::Why::RefusedInGroup(location, groupName);
        return PortError::Why::GroupHasNoRights(location, groupName, nameOfUser(st.st_uid),
                                                nameOfGroup(st.st_gid), st.st_mode & 07777);
    }
    if (userHasGroup(*gid))
        return PortError::Why::NewLoginNeeded(location, groupName);
    return PortError::Why::JoinGroup(location, groupName);
}

} // namespace PortAccess
