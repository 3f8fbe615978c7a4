#include "platform/serial/ProcessScan_posix.h"

#include "platform/serial/FileReads_posix.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PortAccess {

namespace {

// Looking through other processes' descriptors stops after this, so that an open never holds the
// window for long however many descriptors the machine has.
constexpr int kScanBudgetMs = 40;
// Each process's first descriptors are looked at before the rest of any process: the programs
// that hold a serial port (terminal programs, a cat, another panel) have few.
constexpr int kFirstPassDescriptors = 256;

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

QByteArray baseName(QByteArray path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A file as the system knows it: the device it stands for, and the file system and node it is.
struct FileId {
    bool charDevice = false;
    dev_t device = 0;
    dev_t fileSystem = 0;
    ino_t node = 0;
};

// What the file at name (under dirFd) is; for an entry of /proc/PID/fd, the open file itself,
// since stat follows that link. Without syncing: a descriptor on a network or FUSE file is told
// from what the system has cached, never by asking a server that may not answer.
bool identify(int dirFd, const char* name, FileId& id) {
    struct statx stx {};
    if (::statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &stx) != 0)
        return false;
    id.charDevice = S_ISCHR(stx.stx_mode);
    id.device = makedev(stx.stx_rdev_major, stx.stx_rdev_minor);
    id.fileSystem = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.node = stx.stx_ino;
    return true;
}

// The device looked for. A device is one by its number wherever its node stands, but every devpts
// instance (one per container, one per test namespace) numbers its pseudo-terminals from 0 under
// the same device numbers: a pseudo-terminal is the node itself, in its own instance.
struct Target {
    FileId file;
    bool pty = false;
    int index = -1; // the pseudo-terminal's number in its instance
};

std::optional<Target> targetOf(const QString& devicePath) {
    const QByteArray path = encoded(devicePath);
    Target target;
    if (!identify(AT_FDCWD, path.constData(), target.file))
        return std::nullopt;
    struct statfs fs {};
    target.pty = target.file.charDevice && ::statfs(path.constData(), &fs) == 0 &&
                 fs.f_type == DEVPTS_SUPER_MAGIC;
    if (target.pty)
        target.index = int(minor(target.file.device)); // a terminal's minor is its number
    return target;
}

bool isTarget(const FileId& file, const Target& target) {
    if (target.pty || !target.file.charDevice)
        return file.fileSystem == target.file.fileSystem && file.node == target.file.node;
    return file.charDevice && file.device == target.file.device;
}

// Every pseudo-terminal master is opened through a ptmx node, which is this device.
bool isMaster(const FileId& file) {
    return file.charDevice && file.device == makedev(5, 2);
}

// Whether the master behind descriptor `name` of the process is the far end of the target: the
// same number (the tty-index of its fdinfo) in the same devpts instance. A master opened through
// an instance's own ptmx (/dev/pts/ptmx, a link or a bind mount to it) lives on that instance; one
// opened through a ptmx node elsewhere (/dev/ptmx on devtmpfs) belongs to the devpts mounted at
// "pts" beside that node, as the process sees it. Where that cannot be looked up, a process that
// holds both our node and a master of our number is taken for its far end.
bool isFarEnd(qint64 pid, int fdDir, const char* name, const FileId& master, const Target& target) {
    int index = -1;
    for (const QByteArray& line : readSmall(procPath(pid, "fdinfo/") + name, 4096).split('\n')) {
        if (line.startsWith("tty-index:"))
            index = line.mid(10).trimmed().toInt();
    }
    if (index != target.index)
        return false;
    if (master.fileSystem == target.file.fileSystem)
        return true;
    struct statfs fs {};
    if (::statfs((procPath(pid, "fd/") + name).constData(), &fs) == 0 &&
        fs.f_type == DEVPTS_SUPER_MAGIC)
        return false; // another instance's own ptmx
    char node[4096];
    const ssize_t n = ::readlinkat(fdDir, name, node, sizeof node - 1);
    if (n <= 0 || node[0] != '/')
        return true;
    QByteArray beside = procPath(pid, "root") + QByteArray(node, n);
    beside.truncate(beside.lastIndexOf('/') + 1);
    beside += "pts";
    FileId instance;
    if (!identify(AT_FDCWD, beside.constData(), instance))
        return true;
    return instance.fileSystem == target.file.fileSystem;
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

void lookAtDescriptors(qint64 pid, const Target& target, int skip, int upTo,
                       const QDeadlineTimer& deadline, FdLook& look) {
    DIR* fds = ::opendir(procPath(pid, "fd").constData());
    if (!fds)
        return; // another user's process: not ours to look into
    look.readable = true;
    int position = 0;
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
        FileId file;
        if (!identify(::dirfd(fds), fd->d_name, file))
            continue;
        if (isTarget(file, target))
            look.holds = true;
        else if (target.pty && isMaster(file) &&
                 isFarEnd(pid, ::dirfd(fds), fd->d_name, file, target))
            look.farEnd = true;
    }
    ::closedir(fds);
    look.finished = finished;
}

QList<TPortHolder> scanHolders(const QString& devicePath, const QDeadlineTimer& deadline) {
    QList<TPortHolder> holders;
    const std::optional<Target> target = targetOf(devicePath);
    if (!target)
        return holders;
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
        lookAtDescriptors(pid, *target, 0, kFirstPassDescriptors, deadline, look);
        if (look.readable && !look.finished)
            rest.append({pid, look});
        else
            record(pid, look);
    }
    ::closedir(proc);
    for (Pending& p : rest) {
        if (!deadline.hasExpired())
            lookAtDescriptors(p.pid, *target, p.look.seen, INT_MAX, deadline, p.look);
        // A process seen to hold the device counts even when the rest of it was not looked at.
        record(p.pid, p.look);
    }
    return holders;
}

} // namespace

QString commandOf(qint64 pid) {
    return PortError::Printable(rawCommandOf(pid));
}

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

std::optional<TPortHolder> otherHolder(const QString& devicePath) {
    const qint64 self = ::getpid();
    for (const TPortHolder& holder : scanHolders(devicePath, QDeadlineTimer(kScanBudgetMs))) {
        if (holder.Pid != self)
            return holder;
    }
    return std::nullopt;
}

std::optional<bool> holdsDevice(qint64 pid, const QString& devicePath) {
    const std::optional<Target> target = targetOf(devicePath);
    if (!target)
        return std::nullopt;
    FdLook look;
    lookAtDescriptors(pid, *target, 0, INT_MAX, QDeadlineTimer(kScanBudgetMs), look);
    if (look.holds)
        return true;
    if (!look.readable || !look.finished)
        return std::nullopt;
    return false;
}

QList<TPortHolder> Holders(const QString& devicePath) {
    return scanHolders(devicePath, QDeadlineTimer(kScanBudgetMs));
}

} // namespace PortAccess
