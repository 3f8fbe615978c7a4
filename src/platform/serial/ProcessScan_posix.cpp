#include "platform/serial/ProcessScan_posix.h"

#include "platform/serial/FileReads_posix.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <signal.h>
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

int ptyIndex(const QString& devicePath) {
    static const QString pts = QStringLiteral("/dev/pts/");
    if (!devicePath.startsWith(pts))
        return -1;
    bool ok = false;
    const int index = devicePath.mid(pts.size()).toInt(&ok);
    return ok ? index : -1;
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
    FdLook look;
    lookAtDescriptors(pid, encoded(devicePath), ptyIndex(devicePath), 0, INT_MAX,
                      QDeadlineTimer(kScanBudgetMs), look);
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
