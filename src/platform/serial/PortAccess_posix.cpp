#include "platform/serial/PortAccess.h"

#include "platform/serial/WinErrorMap.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortAccess {

namespace {

const QString kDevFolder = QStringLiteral("/dev/");

// A lock is a process number and perhaps a program's name and the host: some tens of bytes. A
// longer file is no lock, and is not read further.
constexpr qsizetype kLockMaxBytes = 512;
// A lock younger than this may belong to a program that has taken it and not yet opened the
// device; it is never judged by the device's descriptors.
constexpr qint64 kLockSettleSeconds = 10;
// Looking through other processes' descriptors stops after this, so that an open never holds the
// window for long however many descriptors the machine has.
constexpr int kScanBudgetMs = 40;
// Each process's first descriptors are looked at before the rest of any process: the programs
// that hold a serial port (terminal programs, a cat, another panel) have few.
constexpr int kFirstPassDescriptors = 256;
// The highest process number Linux hands out.
constexpr qint64 kPidMax = 4194304;

[[noreturn]] void refuse(TPortCause cause, int winCode, const QString& explanation) {
    throw PortError::OpenFailed(cause, winCode, explanation);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// At most max bytes from the start of the open file, however often it was read before.
QByteArray readFromStart(int fd, qsizetype max) {
    QByteArray bytes(max, '\0');
    qsizetype done = 0;
    while (done < max) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(max - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// At most max bytes of a small file such as one in /proc; empty when it cannot be read.
QByteArray readSmall(const QByteArray& path, qsizetype max) {
    const Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() ? readFromStart(fd.get(), max) : QByteArray();
}

QByteArray procPath(qint64 pid, const char* entry) {
    return QByteArray("/proc/") + QByteArray::number(pid) + '/' + entry;
}

// The name the system gives the process (its comm), raw; empty when it cannot be read.
QByteArray rawCommandOf(qint64 pid) {
    QByteArray comm = readSmall(procPath(pid, "comm"), 64);
    if (comm.endsWith('\n'))
        comm.chop(1);
    return comm;
}

QString commandOf(qint64 pid) {
    return PortError::Printable(rawCommandOf(pid));
}

QByteArray baseName(QByteArray path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Whether the running process is the program the lock names, by its comm (which the kernel cuts
// to 15 bytes), its executable and the first words of its command line; nullopt when none of them
// can be read.
std::optional<bool> runsProgram(qint64 pid, const QByteArray& program) {
    const QByteArray wanted = baseName(program);
    const QByteArray comm = rawCommandOf(pid);
    if (comm.isEmpty())
        return std::nullopt;
    if (comm == wanted || (comm.size() == 15 && wanted.startsWith(comm)))
        return true;
    char target[4096];
    const ssize_t n = ::readlink(procPath(pid, "exe").constData(), target, sizeof target - 1);
    if (n > 0) {
        QByteArray exe(target, n);
        if (exe.endsWith(" (deleted)"))
            exe.chop(10);
        if (baseName(exe) == wanted)
            return true;
    }
    const QList<QByteArray> words = readSmall(procPath(pid, "cmdline"), 4096).split('\0');
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        if (!words[i].isEmpty() && baseName(words[i]) == wanted)
            return true;
    }
    return false;
}

bool processRuns(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

TPortDevice identify(const QString& path, const struct stat& st) {
    TPortDevice device;
    device.Path = path;
    device.Device = st.st_rdev;
    device.Inode = st.st_ino;
    device.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return device;
}

// The pseudo-terminal number behind /dev/pts/N, or -1 for any other device.
int ptyIndex(const QString& devicePath) {
    static const QString pts = QStringLiteral("/dev/pts/");
    if (!devicePath.startsWith(pts))
        return -1;
    bool ok = false;
    const int index = devicePath.mid(pts.size()).toInt(&ok);
    return ok ? index : -1;
}

// Whether descriptor fd of the process is a pseudo-terminal master for that number.
bool isMasterOf(const QByteArray& fdinfoPath, int index) {
    for (const QByteArray& line : readSmall(fdinfoPath, 4096).split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == index;
    }
    return false;
}

// One process's descriptors, looked at from the one after `skip` on, until `upTo` of them or the
// deadline. What it found is added to the counts.
struct FdLook {
    bool holds = false;
    bool farEnd = false;
    bool readable = false;
    bool finished = false; // every descriptor was looked at
    int seen = 0;
};

void lookAtDescriptors(qint64 pid, const QByteArray& wanted, int index, int skip, int upTo,
                       const QDeadlineTimer& deadline, FdLook& look) {
    DIR* fds = ::opendir(procPath(pid, "fd").constData());
    if (!fds)
        return; // another user's process: not ours to look into
    look.readable = true;
    int position = 0;
    char target[4096];
    bool finished = true;
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.')
            continue;
        if (position++ < skip)
            continue;
        if (look.seen >= upTo || deadline.hasExpired()) {
            finished = false;
            break;
        }
        ++look.seen;
        const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArrayView link(target, n);
        if (link == wanted)
            look.holds = true;
        else if (index >= 0 && link == "/dev/ptmx" &&
                 isMasterOf(procPath(pid, "fdinfo/") + fd->d_name, index))
            look.farEnd = true;
    }
    ::closedir(fds);
    look.finished = finished;
}

QList<TPortHolder> scanHolders(const QString& devicePath, const QDeadlineTimer& deadline) {
    QList<TPortHolder> holders;
    const QByteArray wanted = encoded(devicePath);
    const int index = ptyIndex(devicePath);
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return holders;
    struct Pending {
        qint64 pid;
        FdLook look;
    };
    QList<Pending> rest;
    const auto record = [&](qint64 pid, const FdLook& look) {
        if (look.holds && !look.farEnd)
            holders.append({pid, commandOf(pid)});
    };
    // First each process's first descriptors, then the rest of the big ones, while time lasts.
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (deadline.hasExpired())
            break;
        FdLook look;
        lookAtDescriptors(pid, wanted, index, 0, kFirstPassDescriptors, deadline, look);
        if (look.readable && !look.finished)
            rest.append({pid, look});
        else
            record(pid, look);
    }
    ::closedir(proc);
    for (Pending& p : rest) {
        if (!deadline.hasExpired())
            lookAtDescriptors(p.pid, wanted, index, p.look.seen, INT_MAX, deadline, p.look);
        // A process seen to hold the device counts even when the rest of it was not looked at.
        record(p.pid, p.look);
    }
    return holders;
}

// The first process other than this one that has the device open, if this user can see one.
std::optional<TPortHolder> otherHolder(const QString& devicePath) {
    const qint64 self = ::getpid();
    for (const TPortHolder& holder : scanHolders(devicePath, QDeadlineTimer(kScanBudgetMs))) {
        if (holder.Pid != self)
            return holder;
    }
    return std::nullopt;
}

// Whether the process has the device open: nullopt when this user may not look, or the time ran
// out first.
std::optional<bool> holdsDevice(qint64 pid, const QString& devicePath) {
    FdLook look;
    lookAtDescriptors(pid, encoded(devicePath), ptyIndex(devicePath), 0, INT_MAX,
                      QDeadlineTimer(kScanBudgetMs), look);
    if (look.holds)
        return true;
    if (!look.readable || !look.finished)
        return std::nullopt;
    return false;
}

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

// What to tell a user that may not open the device: join the group that has it, log in anew, or
// wait for the device to be given to the group, whichever fits this user.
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

// What a lock file says: the owner's number, and the program's name where the lock gives one
// (terminal programs after the number, the serial port's own lock on the second line).
struct LockOwner {
    qint64 pid = 0;
    QByteArray program;
};

std::optional<LockOwner> parseLock(const QByteArray& text) {
    const qsizetype lineEnd = text.indexOf('\n');
    const QList<QByteArray> words =
        (lineEnd < 0 ? text : text.left(lineEnd)).simplified().split(' ');
    const QByteArray& number = words.first();
    if (number.isEmpty() || number.size() > 10)
        return std::nullopt;
    for (char c : number) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    LockOwner owner;
    owner.pid = number.toLongLong();
    if (owner.pid <= 0 || owner.pid > kPidMax)
        return std::nullopt;
    if (words.size() > 1) {
        owner.program = words[1];
    } else if (lineEnd >= 0) {
        const qsizetype next = text.indexOf('\n', lineEnd + 1);
        owner.program = text.mid(lineEnd + 1, next < 0 ? -1 : next - lineEnd - 1).trimmed();
    }
    return owner;
}

QString kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("no regular file");
}

// The lock file's first bytes, read from the descriptor without waiting; nullopt when the file is
// longer than a lock can be.
std::optional<QByteArray> readLock(int fd, const struct stat& st) {
    if (st.st_size > kLockMaxBytes)
        return std::nullopt;
    // One byte more than a lock may have tells a file that grew since it was looked at.
    QByteArray bytes = readFromStart(fd, kLockMaxBytes + 1);
    if (bytes.size() > kLockMaxBytes)
        return std::nullopt;
    return bytes;
}

bool isYoung(const struct stat& st) {
    const qint64 age = qint64(std::time(nullptr)) - qint64(st.st_mtim.tv_sec);
    return age < kLockSettleSeconds; // one from the future counts as young too
}

// Whether the process that a lock names may be using the port; false only where it plainly is
// not: it no longer runs, it is another program than the lock names, or, for a lock older than a
// few seconds, this user sees all its descriptors and none is the device.
bool ownerMayUse(const LockOwner& owner, const QString& devicePath, const struct stat& lock) {
    if (!processRuns(owner.pid))
        return false;
    if (!owner.program.isEmpty() && runsProgram(owner.pid, owner.program) == false)
        return false;
    if (!isYoung(lock) && holdsDevice(owner.pid, devicePath) == false)
        return false;
    return true;
}

[[noreturn]] void refuseInUse(const QString& location, const QString& lockPath,
                              const std::optional<LockOwner>& owner) {
    if (!owner)
        refuse(TPortCause::InUse, WinError::AccessDenied,
               PortError::Why::LockedByAnother(location, lockPath));
    QString program = commandOf(owner->pid);
    if (program.isEmpty())
        program = PortError::Printable(owner->program);
    refuse(TPortCause::InUse, WinError::AccessDenied,
           PortError::Why::InUseBy(location, owner->pid, program));
}

// Returns once no lock file stands at lockPath, having removed a stale one; throws when a lock
// keeps the port or cannot be read as a lock.
void clearLock(const QString& location, const QString& devicePath, const QString& lockPath) {
    const QByteArray path = encoded(lockPath);
    // The path may change under us (another opener takes the lock over); each turn looks at what
    // stands there now. A few turns are plenty: each needs another program to act in between.
    for (int turn = 0; turn < 8; ++turn) {
        const Fd fd(
            ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            const int cause = errno;
            if (cause == ENOENT)
                return;
            struct stat st {};
            if (cause == ELOOP || (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)))
                refuse(TPortCause::BadLock, WinError::AccessDenied,
                       PortError::Why::LockNotAFile(
                           lockPath, kindOfFile(cause == ELOOP ? S_IFLNK : st.st_mode)));
            refuse(TPortCause::BadLock, WinError::AccessDenied,
                   PortError::Why::LockUnreadable(lockPath, cause));
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0)
            refuse(TPortCause::BadLock, WinError::AccessDenied,
                   PortError::Why::LockUnreadable(lockPath, errno));
        if (!S_ISREG(opened.st_mode))
            refuse(TPortCause::BadLock, WinError::AccessDenied,
                   PortError::Why::LockNotAFile(lockPath, kindOfFile(opened.st_mode)));

        // The serial port holds a file lock on its own lock file for as long as it has the port,
        // and so does whoever is taking a stale one over right now: the lock then names who.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            if (cause == EWOULDBLOCK) {
                const std::optional<QByteArray> text = readLock(fd.get(), opened);
                refuseInUse(location, lockPath, text ? parseLock(*text) : std::nullopt);
            }
            refuse(TPortCause::BadLock, WinError::AccessDenied,
                   PortError::Why::LockUnreadable(lockPath, cause));
        }
        // Held now, by us alone among those who lock before they remove. Only the file that was
        // opened may go: if the path names another file meanwhile, look again.
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0 || now.st_dev != opened.st_dev ||
            now.st_ino != opened.st_ino)
            continue;
        // Read under the lock, so that what is judged is what the owner last wrote.
        const std::optional<QByteArray> held = readLock(fd.get(), now);
        const std::optional<LockOwner> heldOwner = held ? parseLock(*held) : std::nullopt;
        if (!heldOwner) {
            // Empty and new: a program that has just made it and is writing it.
            if (held && held->trimmed().isEmpty() && isYoung(now))
                refuseInUse(location, lockPath, std::nullopt);
            refuse(TPortCause::BadLock, WinError::AccessDenied,
                   PortError::Why::LockNamesNoProcess(lockPath));
        }
        if (heldOwner->pid == ::getpid() || ownerMayUse(*heldOwner, devicePath, now))
            refuseInUse(location, lockPath, heldOwner);
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            const bool runs = processRuns(heldOwner->pid);
            refuse(TPortCause::InUse, WinError::AccessDenied,
                   runs ? PortError::Why::ReusedLockOfOtherUser(lockPath, heldOwner->pid,
                                                                commandOf(heldOwner->pid))
                        : PortError::Why::StaleLockOfOtherUser(lockPath, heldOwner->pid));
        }
        return; // closing the descriptor lets the next opener look
    }
    refuseInUse(location, lockPath, std::nullopt);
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
        if (::access(folder, R_OK) == 0 && (QFile::exists(path) || ::access(folder, W_OK) == 0))
            return path;
    }
    return QStringLiteral("/tmp") + name;
}

QList<TPortHolder> Holders(const QString& devicePath) {
    return scanHolders(devicePath, QDeadlineTimer(kScanBudgetMs));
}

TPortDevice Claim(const QString& portName) {
    // A blank name would otherwise become the folder "/dev/".
    if (portName.trimmed().isEmpty())
        refuse(TPortCause::NoPortChosen, WinError::FileNotFound, PortError::Why::NoPortChosen());
    const QString location = SystemLocation(portName);
    const QByteArray path = encoded(location);
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) {
        const int cause = errno;
        struct stat link {};
        if (cause == ENOENT && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            refuse(TPortCause::Missing, WinError::FileNotFound,
                   PortError::Why::LinkLeadsNowhere(location, QFileInfo(location).symLinkTarget()));
        if (cause == ENOENT)
            refuse(TPortCause::Missing, WinError::FileNotFound,
                   PortError::Why::NoSuchPort(location));
        refuse(TPortCause::Other, WinErrorMap::FromErrno(cause),
               PortError::Why::SystemError(location, cause));
    }
    const QString devicePath = QFile::decodeName(real);
    std::free(real);

    struct stat st {};
    if (::stat(encoded(devicePath).constData(), &st) != 0) {
        const int cause = errno;
        refuse(TPortCause::Other, WinErrorMap::FromErrno(cause),
               PortError::Why::SystemError(devicePath, cause));
    }
    if (S_ISDIR(st.st_mode))
        refuse(TPortCause::NotSerial, WinErrorMap::FromErrno(EISDIR),
               PortError::Why::Folder(location));
    if (!S_ISCHR(st.st_mode))
        refuse(TPortCause::NotSerial, WinErrorMap::FromErrno(ENOTTY),
               PortError::Why::NotSerialPort(location));
    if (::access(encoded(devicePath).constData(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM))
        refuse(TPortCause::NoPermission, WinError::AccessDenied, permissionAdvice(location, st));

    // The serial port reads an existing lock file with a blocking open and no bound; it must meet
    // none. This leaves the path free, or refuses.
    clearLock(location, devicePath, LockPath(devicePath));
    return identify(devicePath, st);
}

void RefuseShared(const QString& portName, const QString& devicePath) {
    if (const std::optional<TPortHolder> holder = otherHolder(devicePath))
        refuse(TPortCause::InUse, WinError::AccessDenied,
               PortError::Why::InUseBy(SystemLocation(portName), holder->Pid, holder->Command));
}

EComPort OpenRefusal(const QString& portName, const QString& devicePath, int systemError,
                     bool lockRefused) {
    const QString port = portName;
    const QString lockPath = lockRefused ? LockPath(devicePath) : QString();
    // The serial port's lock, taken by another program since the checks: a second opener.
    struct stat lock {};
    if (lockRefused && systemError != EBUSY && ::lstat(encoded(lockPath).constData(), &lock) == 0) {
        try {
            clearLock(port, devicePath, lockPath);
        } catch (const EComPort& e) {
            return e;
        }
        return PortError::OpenFailed(TPortCause::InUse, WinError::AccessDenied,
                                     PortError::Why::LockedByAnother(port, lockPath));
    }
    const int code = WinErrorMap::FromErrno(systemError != 0 ? systemError : EIO);
    switch (systemError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortError::OpenFailed(TPortCause::Missing, code, PortError::Why::NoSuchPort(port));
    case EACCES:
    case EPERM: {
        struct stat st {};
        const QString advice = ::stat(encoded(devicePath).constData(), &st) == 0
                                   ? permissionAdvice(port, st)
                                   : PortError::Why::JoinGroup(port, QStringLiteral("dialout"));
        return PortError::OpenFailed(TPortCause::NoPermission, code, advice);
    }
    case EBUSY: {
        const std::optional<TPortHolder> holder = otherHolder(devicePath);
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
    if (lockRefused)
        return PortError::OpenFailed(TPortCause::InUse, WinError::AccessDenied,
                                     PortError::Why::LockedByAnother(port, lockPath));
    return PortError::OpenFailed(TPortCause::Other, code, QString());
}

} // namespace PortAccess
