// Whether the panel may have a port to itself, on real pseudo-terminals and real lock files: the
// refusal of an open and its second line, lock files of every kind, the advice for a permission,
// and other programs' names shown as data.
#include "ChildProcess.h"
#include "OpenRefusal.h"
#include "PtyPair.h"
#include "ScratchFolder.h"
#include "TestMain.h"
#include "platform/serial/ComPort.h"

#include <QSignalSpy>
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How a program writes its lock file: the number alone, the serial port's own way (number,
// program and host on lines of their own), or a terminal program's (the number right-aligned in
// ten places, its name and user after it on the same line).
enum class LockStyle { Bare, SerialPort, Terminal };

bool writeLock(const QString& path, qint64 pid, const QByteArray& program = "velorin-panel",
               LockStyle style = LockStyle::SerialPort) {
    QByteArray text = QByteArray::number(pid);
    if (style == LockStyle::SerialPort)
        text += "\n" + program + "\nhost\n";
    else if (style == LockStyle::Terminal)
        text = text.rightJustified(10) + " " + program + " root\n";
    else
        text = text.rightJustified(10) + "\n";
    QFile lock(path);
    return lock.open(QIODevice::WriteOnly | QIODevice::Truncate) && lock.write(text) > 0;
}

// Whatever stands at the path goes, without following a link.
void removeEntry(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        ::rmdir(name.constData());
    else
        ::unlink(name.constData());
}

// Removes whatever stands at the path when the test leaves, by any way out. Declared after the
// pseudo-terminal, so that the entry is gone before another program can get the same number.
struct RemovedAtEnd {
    QString path;
    ~RemovedAtEnd() { removeEntry(path); }
};

// The number on the lock file's first line, 0 when there is none.
qint64 lockOwnerOf(const QString& path) {
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine(64).trimmed().toLongLong();
}

// Opens the port as a panel does and closes it again: the refusal (its cause after a "|" when
// asked for), or whether the lock was taken over and went with the port.
QString openOverTheLock(const QString& port, const QString& lock, bool withCause) {
    TComPort p;
    TComPortSettings s;
    s.Port = port;
    p.SetSettings(s);
    const QString failure = withCause ? openRefusalAndCause(p) : openRefusal(p);
    if (!failure.isEmpty())
        return failure;
    // The lock is this process's now, and goes with the port.
    if (lockOwnerOf(lock) != ::getpid())
        return QStringLiteral("the lock was not taken over");
    p.Close();
    return QFileInfo::exists(lock) ? QStringLiteral("the lock outlived the port")
                                   : QStringLiteral("taken over");
}

// The number of a process that has just ended and been reaped.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child ? child : -1;
}

// A program that holds the device without a lock, as `sleep` with the port on its input.
bool startHolder(QProcess& holder, const QString& device) {
    holder.start("sh", {"-c", "exec sleep 60 <>\"$0\"", device});
    if (!holder.waitForStarted())
        return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        for (const TPortHolder& h : PortAccess::Holders(device)) {
            if (h.Pid == holder.processId())
                return true;
        }
        QTest::qWait(10);
    }
    return false;
}

void stopProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// Another program using the port: a forked copy of this test that opens and closes it on
// command, as a second panel would.
class PortUser {
public:
    // With a start fd, each open first waits for a byte there, so that several users released
    // together open at the same moment.
    explicit PortUser(const QString& port, int start = -1) {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            serve(port, toChild[0], toParent[1], start);
            ::_exit(0); // no exit handlers: the child shares the test's state
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_control = toChild[1];
        m_replies = toParent[0];
    }
    ~PortUser() {
        if (m_pid <= 0)
            return;
        send('q');
        ::close(m_control);
        ::close(m_replies);
        ::waitpid(m_pid, nullptr, 0);
    }
    PortUser(const PortUser&) = delete;
    PortUser& operator=(const PortUser&) = delete;

    pid_t pid() const { return m_pid; }
    // 'o' opens the port, 'c' closes it.
    void send(char command) {
        if (::write(m_control, &command, 1) != 1)
            m_broken = true;
    }
    // "open", the refusal's message, or "closed"; "no answer" when none came in 20 s.
    QString answer() {
        QByteArray reply;
        QDeadlineTimer deadline(20000);
        char c = 0;
        while (!m_broken) {
            pollfd ready{m_replies, POLLIN, 0};
            if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0 ||
                ::read(m_replies, &c, 1) != 1)
                break;
            if (c == '\0')
                return QString::fromUtf8(reply);
            reply += c;
        }
        m_broken = true;
        return QStringLiteral("no answer");
    }
    QString command(char c) {
        send(c);
        return answer();
    }

private:
    static void serve(const QString& name, int in, int out, int start) {
        TComPort port;
        TComPortSettings s;
        s.Port = name;
        port.SetSettings(s);
        char c = 0;
        while (::read(in, &c, 1) == 1 && c != 'q') {
            QByteArray reply = "closed";
            if (c == 'o') {
                char go = 0;
                if (start >= 0 && ::read(start, &go, 1) != 1)
                    return;
                try {
                    port.Open();
                    reply = "open";
                } catch (const EComPort& e) {
                    reply = e.Message().toUtf8();
                }
            } else {
                port.Close();
            }
            reply += '\0';
            if (::write(out, reply.constData(), size_t(reply.size())) != reply.size())
                return;
        }
    }

    pid_t m_pid = -1;
    int m_control = -1;
    int m_replies = -1;
    bool m_broken = false;
};

// A process that makes something and holds it (descriptors, the mounts of a namespace of its own)
// until the test ends. The setup runs in a forked child that first closes every descriptor it
// inherited, so that it holds exactly what the setup opens; it answers with a text, "error: ..."
// or "skip: ..." when it could not. The child leads a process group, which goes as a whole.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<QByteArray()>& setup) {
        int answer[2];
        if (::pipe(answer) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::close(answer[0]);
            ::close_range(3, unsigned(answer[1]) - 1, 0);
            ::close_range(unsigned(answer[1]) + 1, ~0U, 0);
            const QByteArray text = setup() + '\0';
            if (::write(answer[1], text.constData(), size_t(text.size())) == text.size())
                for (;;)
                    ::pause();
            ::_exit(0); // no exit handlers: the child shares the test's state
        }
        ::close(answer[1]);
        QDeadlineTimer deadline(20000);
        char c = 0;
        pollfd ready{answer[0], POLLIN, 0};
        while (::poll(&ready, 1, int(deadline.remainingTime())) > 0 &&
               ::read(answer[0], &c, 1) == 1 && c != '\0')
            m_answer += c;
        ::close(answer[0]);
    }
    ~HoldingChild() {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    pid_t pid() const { return m_pid; }
    const QByteArray& answer() const { return m_answer; }

private:
    pid_t m_pid = -1;
    QByteArray m_answer;
};

QByteArray failure(const QByteArray& what) {
    return "error: " + what + ": " + ::strerror(errno);
}

// A mount namespace of the child's own, whose mounts go with it.
QByteArray ownMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0)
        return "skip: no mount namespace of its own: " + QByteArray(::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("private mounts");
    return {};
}

// A new pseudo-terminal through the ptmx node given; its number, or -1.
int newTerminal(const QByteArray& ptmx, int& master) {
    int index = -1;
    master = ::open(ptmx.constData(), O_RDWR | O_NOCTTY);
    if (master < 0 || ::unlockpt(master) != 0 || ::ioctl(master, TIOCGPTN, &index) != 0)
        return -1;
    return index;
}

// The far end of a pseudo-terminal, as the simulator is: a terminal made through the ptmx node
// given, both its ends held. Answers with the terminal's path.
QByteArray holdBothEnds(const QByteArray& ptmx) {
    int master = -1;
    const int index = newTerminal(ptmx, master);
    if (index < 0)
        return failure("a terminal through " + ptmx);
    const QByteArray slave = "/dev/pts/" + QByteArray::number(index);
    if (::open(slave.constData(), O_RDWR | O_NOCTTY) < 0)
        return failure(slave);
    return slave;
}

// A ptmx node outside devpts, in a folder of its own with this namespace's /dev/pts beside it
// (as /dev/ptmx on devtmpfs is): a terminal made through it belongs to that devpts.
QByteArray holdBothEndsThroughNodeBeside(const QByteArray& folder) {
    if (QByteArray no = ownMountNamespace(); !no.isEmpty())
        return no;
    const QByteArray ptmx = folder + "/ptmx";
    const QByteArray pts = folder + "/pts";
    if (::mount("none", folder.constData(), "tmpfs", 0, "mode=0755") != 0 ||
        ::mknod(ptmx.constData(), S_IFCHR | 0666, makedev(5, 2)) != 0 ||
        ::mkdir(pts.constData(), 0755) != 0 ||
        ::mount("/dev/pts", pts.constData(), nullptr, MS_BIND, nullptr) != 0)
        return failure("a ptmx node in " + folder);
    return holdBothEnds(ptmx);
}

// A devpts instance of this namespace's own on /dev/pts, and its terminals made until one has
// the number given, their masters held: empty, or what failed.
QByteArray newInstanceUpTo(int wanted) {
    if (::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") != 0)
        return failure("a new devpts instance");
    int master = -1;
    for (int index = -1; index != wanted;) {
        index = newTerminal("/dev/pts/ptmx", master);
        if (index < 0 || index > wanted)
            return failure("terminal number " + QByteArray::number(wanted));
    }
    return {};
}

// A program in a namespace of its own (a container) with a devpts instance of its own: it holds
// that instance's terminal under the same number as ours, while its far end holds the master.
QByteArray holdOwnTerminalNumbered(int wanted) {
    if (QByteArray no = ownMountNamespace(); !no.isEmpty())
        return no;
    if (QByteArray no = newInstanceUpTo(wanted); !no.isEmpty())
        return no;
    const QByteArray slave = "/dev/pts/" + QByteArray::number(wanted);
    const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return failure(slave);
    const pid_t program = ::fork();
    if (program == 0) {
        ::close_range(0, unsigned(fd) - 1, 0);
        ::close_range(unsigned(fd) + 1, ~0U, 0);
        for (;;)
            ::pause();
    }
    ::close(fd);
    return program > 0 ? slave : failure("fork");
}

// A program that holds our terminal and, in a namespace of its own, the far end of its own
// devpts instance's terminal under our number.
QByteArray holdOursAndOtherFarEnd(const QByteArray& device, int number) {
    if (QByteArray no = ownMountNamespace(); !no.isEmpty())
        return no;
    if (::open(device.constData(), O_RDWR | O_NOCTTY) < 0)
        return failure(device);
    return newInstanceUpTo(number);
}

// A program that opened our very terminal by another path: a bind mount of it elsewhere.
QByteArray holdThroughBindMount(const QByteArray& device, const QByteArray& folder) {
    if (QByteArray no = ownMountNamespace(); !no.isEmpty())
        return no;
    const QByteArray other = folder + "/adapter";
    if (!QFile(QString::fromLocal8Bit(other)).open(QIODevice::WriteOnly) ||
        ::mount(device.constData(), other.constData(), nullptr, MS_BIND, nullptr) != 0)
        return failure("a bind mount of " + device);
    if (::open(other.constData(), O_RDWR | O_NOCTTY) < 0)
        return failure(other);
    return {};
}
} // namespace

class TestPortAccess : public QObject {
    Q_OBJECT
private slots:
    void openFailures_data();
    void openFailures();
    void staleLock_data();
    void staleLock();
    void lockFiles_data();
    void lockFiles();
    void staleLockRace();
    void advice_data();
    void advice();
    void holders_data();
    void holders();
    void namesAreShownAsData_data();
    void namesAreShownAsData();
    void holderNameIsShownAsData();
};

// Each cause of a refused open: the first line is the platform's, with a Windows number; the
// second says what is wrong and what to do. %PORT is the name opened, %PID the holder.
void TestPortAccess::openFailures_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kind"); // the cause a caller sees
    const QString notThere = "Unable to open com port (win error code: 2)\n";
    const QString refused = "Unable to open com port (win error code: 5)\n";
    const QString inUse = "%PORT is in use by %CMD (process %PID). Close that program or choose "
                          "another port.";
    QTest::newRow("missing") << "missing"
                             << notThere + "There is no port %PORT. Check that the adapter is "
                                           "plugged in, or choose another port."
                             << "Missing";
    QTest::newRow("empty name") << "empty name"
                                << notThere + "No port is chosen. Choose one in the \"Setup\" "
                                              "dialog."
                                << "NoPortChosen";
    QTest::newRow("link to a missing device")
        << "link to a missing device"
        << notThere + "%PORT leads to /dev/ttyNOSUCH9, which does not exist. Check that the "
                      "adapter is plugged in, or choose another port."
        << "Missing";
    QTest::newRow("busy: a second opener") << "second opener" << refused + inUse << "InUse";
    QTest::newRow("busy: a second opener through a link")
        << "second opener, link" << refused + inUse << "InUse";
    QTest::newRow("busy: a program without a lock")
        << "unlocked holder" << refused + inUse << "InUse";
    QTest::newRow("busy: a lock of a running program") << "live lock" << refused + inUse << "InUse";
    QTest::newRow("busy: a terminal program's lock")
        << "live lock, uucp style" << refused + inUse << "InUse";
    QTest::newRow("no permission")
        << "no permission"
        << refused + "You have no permission to use %PORT. Add your user to the group "
                     "\"dialout\" (sudo adduser $USER dialout), then log out and log in again."
        << "NoPermission";
    QTest::newRow("a folder") << "folder" << refused + "%PORT is a folder, not a serial port."
                              << "NotSerial";
    QTest::newRow("a regular file")
        << "regular file"
        << "Unable to open com port (win error code: 1)\n%PORT is not a serial port."
        << "NotSerial";
    QTest::newRow("/dev/null") << "/dev/null"
                               << "Unable to open com port (win error code: 1)\n%PORT is not a "
                                  "serial port."
                               << "NotSerial";
    QTest::newRow("settings refused: 1.5 stop bits")
        << "1.5 stop bits"
        << "SetCommState function failed (win error code: 87)"
        << "Other";
}

void TestPortAccess::openFailures() {
    QFETCH(QString, cause);
    QFETCH(QString, message);
    QFETCH(QString, kind);
    PtyPair pty;
    QTemporaryDir folder;
    TComPort first;
    TComPort second;
    QProcess holder;
    TComPortSettings s;
    s.Port = pty.slavePath();
    first.SetSettings(s);
    qint64 pid = ::getpid();
    QString command = "tst_portaccess";
    const QString link = folder.filePath("adapter");

    if (cause == "missing") {
        s.Port = "/dev/ttyNOSUCH9";
    } else if (cause == "empty name") {
        s.Port = "";
    } else if (cause == "link to a missing device") {
        QVERIFY(QFile::link("/dev/ttyNOSUCH9", link));
        s.Port = link;
    } else if (cause == "second opener") {
        first.Open();
    } else if (cause == "second opener, link") {
        first.Open();
        QVERIFY(QFile::link(pty.slavePath(), link));
        s.Port = link;
    } else if (cause == "unlocked holder") {
        holder.start("cat", {pty.slavePath()});
        QVERIFY(holder.waitForStarted());
        pid = holder.processId();
        command = "cat";
        QTRY_VERIFY(!PortAccess::Holders(pty.slavePath()).isEmpty());
    } else if (cause.startsWith("live lock")) {
        holder.start("sleep", {"30"});
        QVERIFY(holder.waitForStarted());
        pid = holder.processId();
        command = "sleep";
        QVERIFY(
            writeLock(PortAccess::LockPath(pty.slavePath()), pid, "sleep",
                      cause.endsWith("uucp style") ? LockStyle::Terminal : LockStyle::SerialPort));
    } else if (cause == "folder") {
        s.Port = folder.path();
    } else if (cause == "regular file") {
        s.Port = folder.filePath("settings.txt");
        QFile file(s.Port);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (cause == "/dev/null") {
        s.Port = "/dev/null";
    } else if (cause == "1.5 stop bits") {
        s.StopBits = TStopBits::sbOne5StopBits;
    }
    QString shown;
    if (cause == "no permission") {
        // A port that the device rules gave to dialout, and a user outside it.
        const QByteArray slave = QFile::encodeName(pty.slavePath());
        const group* dialout = ::getgrnam("dialout");
        QVERIFY(dialout);
        QCOMPARE(::chown(slave.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(slave.constData(), 0660), 0);
        shown = ChildProcess::run(ChildProcess::dropToNobody, [&] {
            second.SetSettings(s);
            return openRefusalAndCause(second);
        });
    } else {
        second.SetSettings(s);
        shown = openRefusalAndCause(second);
    }
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
        QFile::remove(PortAccess::LockPath(pty.slavePath()));
    }
    message.replace("%PORT", s.Port).replace("%PID", QString::number(pid)).replace("%CMD", command);
    QCOMPARE(shown, message + "|" + kind);
    QVERIFY(!second.Connected());
    QCOMPARE(first.Connected(), cause.startsWith("second opener"));
}

// A lock file whose process no longer runs (killed, crashed) does not keep the port: taken over
// when this user may delete it, otherwise named, with its dead owner, so that someone can.
void TestPortAccess::staleLock_data() {
    QTest::addColumn<bool>("lockOfOtherUser");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("result");
    QTest::newRow("root's own stale lock") << false << false << "taken over";
    QTest::newRow("an unprivileged user's own stale lock") << false << true << "taken over";
    QTest::newRow("another user's stale lock in the sticky folder")
        << true << true
        << "Unable to open com port (win error code: 5)\nThe lock file %LOCK was left by process "
           "%PID, which no longer runs. Ask an administrator to delete it, then try again.";
}

void TestPortAccess::staleLock() {
    QFETCH(bool, lockOfOtherUser);
    QFETCH(bool, asNobody);
    QFETCH(QString, result);
    PtyPair pty;
    const QString lock = PortAccess::LockPath(pty.slavePath());
    const pid_t dead = deadPid();
    QVERIFY(dead > 0);
    QVERIFY(writeLock(lock, dead));
    if (asNobody) {
        QVERIFY(ChildProcess::giveToNobody(pty.slavePath()));
        if (!lockOfOtherUser)
            QVERIFY(ChildProcess::giveToNobody(lock));
    }
    auto attempt = [&] { return openOverTheLock(pty.slavePath(), lock, false); };
    QString shown = asNobody ? ChildProcess::run(ChildProcess::dropToNobody, attempt) : attempt();
    QFile::remove(lock);
    result.replace("%LOCK", lock).replace("%PID", QString::number(dead));
    QCOMPARE(shown, result);
}

// What may stand at the lock path in the shared lock folder, and what an open does with it. Each
// attempt runs in a child with a deadline, so that one that blocks fails instead of hanging.
void TestPortAccess::lockFiles_data() {
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("outcome"); // "taken over", or the refusal and its cause
    const QString refused = "Unable to open com port (win error code: 5)\n";
    const auto notALock = [&](const char* what) {
        return refused + "The lock file %LOCK is " + what +
               ", not a lock. Ask an administrator to delete it, then try again.|BadLock";
    };
    const QString namesNone = refused + "The lock file %LOCK names no process that could hold "
                                        "the port. Ask an administrator to delete it, then try "
                                        "again.|BadLock";
    const QString inUse = refused + "%PORT is in use by %CMD (process %PID). Close that program "
                                    "or choose another port.|InUse";
    QTest::newRow("a FIFO") << "fifo" << false << notALock("a named pipe");
    QTest::newRow("a FIFO, seen by another user") << "fifo" << true << notALock("a named pipe");
    QTest::newRow("a link to a FIFO") << "link to fifo" << false << notALock("a symbolic link");
    QTest::newRow("a link to another user's file")
        << "link to other user's file" << false << notALock("a symbolic link");
    QTest::newRow("a folder") << "folder" << false << notALock("a folder");
    QTest::newRow("a huge sparse file") << "sparse" << false << namesNone;
    QTest::newRow("one endless line") << "endless line" << false << namesNone;
    QTest::newRow("garbage") << "garbage" << false << namesNone;
    QTest::newRow("empty, left an hour ago") << "empty, old" << false << namesNone;
    QTest::newRow("empty, just made: a program writing it")
        << "empty, new" << false
        << refused + "%PORT is locked by another program (lock file %LOCK). Close that program or "
                     "choose another port.|InUse";
    QTest::newRow("a dead number") << "dead" << false << "taken over";
    QTest::newRow("a dead number with no line end") << "dead, no line end" << false << "taken over";
    QTest::newRow("a dead number, another user's own lock") << "dead" << true << "taken over";
    QTest::newRow("a live number of an unrelated program")
        << "unrelated, named" << false << "taken over";
    QTest::newRow("a live number of an unrelated program, a lock this user may not delete")
        << "unrelated, named" << true
        << refused + "The lock file %LOCK names process %PID (now sleep), which does not use the "
                     "port. Ask an administrator to delete it, then try again.|InUse";
    QTest::newRow("another user's lock that this user may not read")
        << "unreadable" << true
        << refused + "The lock file %LOCK cannot be read (Permission denied), so whether a "
                     "program holds the port cannot be told. Ask an administrator to check "
                     "it.|BadLock";
    QTest::newRow("a live number of an unrelated program, unnamed lock left long ago")
        << "unrelated, unnamed, old" << false << "taken over";
    QTest::newRow("a live number, unnamed lock just made: a program about to open")
        << "unrelated, unnamed, new" << false << inUse;
    QTest::newRow("a real holder, terminal program's lock") << "holder, terminal" << false << inUse;
    // A terminal program run by an interpreter: its lock names the program, its process another.
    QTest::newRow("live holder, lock names another program")
        << "holder, another program" << false << inUse;
    QTest::newRow("a real holder, unnamed lock left long ago")
        << "holder, unnamed, old" << false << inUse;
    QTest::newRow("a real holder of another user, whose descriptors are hidden")
        << "holder, unnamed, old" << true << inUse;
    QTest::newRow("another panel") << "panel" << false << inUse;
}

void TestPortAccess::lockFiles() {
    QFETCH(QString, lock);
    QFETCH(bool, asNobody);
    QFETCH(QString, outcome);
    PtyPair pty;
    QTemporaryDir folder;
    const QString path = PortAccess::LockPath(pty.slavePath());
    const QByteArray name = QFile::encodeName(path);
    removeEntry(path);
    const RemovedAtEnd cleanup{path};
    QProcess process;
    std::unique_ptr<PortUser> panel;
    qint64 pid = 0;
    QString command = "sleep";
    if (asNobody)
        QVERIFY(ChildProcess::giveToNobody(pty.slavePath()));

    if (lock == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0666), 0);
    } else if (lock == "link to fifo") {
        const QByteArray fifo = QFile::encodeName(folder.filePath("fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0666), 0);
        QVERIFY(QFile::link(folder.filePath("fifo"), path));
    } else if (lock == "link to other user's file") {
        QVERIFY(writeLock(folder.filePath("theirs"), deadPid()));
        QVERIFY(ChildProcess::giveToNobody(folder.filePath("theirs")));
        QVERIFY(QFile::link(folder.filePath("theirs"), path));
    } else if (lock == "folder") {
        QCOMPARE(::mkdir(name.constData(), 0755), 0);
    } else if (lock == "sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(1) << 40)); // a terabyte that takes no room
    } else if (lock == "endless line") {
        QVERIFY(ScratchFolder::writeFile(path, QByteArray(65536, '7')));
    } else if (lock == "garbage") {
        QVERIFY(ScratchFolder::writeFile(path, QByteArray("\x01\x02 not a number\n", 16)));
    } else if (lock.startsWith("empty")) {
        QVERIFY(ScratchFolder::writeFile(path, {}));
        if (lock.endsWith("old"))
            QVERIFY(ScratchFolder::makeOld(path, 3600));
    } else if (lock == "dead") {
        QVERIFY(writeLock(path, deadPid()));
        if (asNobody)
            QVERIFY(ChildProcess::giveToNobody(path));
    } else if (lock == "unreadable") {
        QVERIFY(writeLock(path, deadPid()));
        QCOMPARE(::chmod(name.constData(), 0600), 0);
    } else if (lock == "dead, no line end") {
        QVERIFY(ScratchFolder::writeFile(path, QByteArray::number(deadPid())));
    } else if (lock.startsWith("unrelated")) {
        process.start("sleep", {"60"});
        QVERIFY(process.waitForStarted());
        pid = process.processId();
        QVERIFY(writeLock(path, pid, "velorin-panel",
                          lock.contains("unnamed") ? LockStyle::Bare : LockStyle::SerialPort));
        if (lock.endsWith("old"))
            QVERIFY(ScratchFolder::makeOld(path, 60));
    } else if (lock.startsWith("holder")) {
        QVERIFY(startHolder(process, pty.slavePath()));
        pid = process.processId();
        QVERIFY(writeLock(path, pid, lock.endsWith("another program") ? "minicom" : "sleep",
                          lock.contains("unnamed") ? LockStyle::Bare : LockStyle::Terminal));
        QVERIFY(ScratchFolder::makeOld(path, 60));
    } else if (lock == "panel") {
        panel = std::make_unique<PortUser>(pty.slavePath());
        QCOMPARE(panel->command('o'), "open");
        pid = panel->pid();
        command = "tst_portaccess";
    }

    // A refusal leaves whatever stands at the lock path as it was: the same file, not a new one.
    struct stat before {};
    const bool stood = ::lstat(name.constData(), &before) == 0;
    const QString port = pty.slavePath();
    const QString shown = ChildProcess::run(
        asNobody ? ChildProcess::dropToNobody : [] { return true; },
        [&] { return openOverTheLock(port, path, true); }, 20000);
    struct stat after {};
    const bool stands = ::lstat(name.constData(), &after) == 0;
    if (outcome != "taken over") {
        QCOMPARE(stands, stood);
        if (stood)
            QCOMPARE(after.st_ino, before.st_ino);
    }
    panel.reset();
    stopProcess(process);
    removeEntry(path);
    outcome.replace("%LOCK", path)
        .replace("%PORT", port)
        .replace("%PID", QString::number(pid))
        .replace("%CMD", command);
    QCOMPARE(shown, outcome);
}

// Two panels start together on a lock that a killed panel left: exactly one of them gets the
// port, and the lock names it. Taking the lock over removes only the file that was read.
void TestPortAccess::staleLockRace() {
    PtyPair pty;
    const QString lock = PortAccess::LockPath(pty.slavePath());
    removeEntry(lock);
    const RemovedAtEnd cleanup{lock};
    int start[2];
    QCOMPARE(::pipe(start), 0);
    PortUser first(pty.slavePath(), start[0]);
    PortUser second(pty.slavePath(), start[0]);
    QStringList faults;
    const int rounds = 100;
    for (int round = 1; round <= rounds; ++round) {
        QVERIFY(writeLock(lock, deadPid()));
        first.send('o');
        second.send('o');
        QCOMPARE(::write(start[1], "go", 2), 2);
        const QString a = first.answer();
        const QString b = second.answer();
        const int owners = int(a == "open") + int(b == "open");
        const qint64 winner = a == "open" ? first.pid() : b == "open" ? second.pid() : 0;
        const qint64 named = lockOwnerOf(lock);
        const QString loser = a == "open" ? b : a;
        if (owners != 1 || named != winner ||
            !loser.startsWith("Unable to open com port (win error code: 5)\n"))
            faults << QString("round %1: %2 owners, the lock names %3; answers \"%4\" and \"%5\"")
                          .arg(round)
                          .arg(owners)
                          .arg(named)
                          .arg(a, b);
        QCOMPARE(first.command('c'), "closed");
        QCOMPARE(second.command('c'), "closed");
        if (QFileInfo::exists(lock)) {
            faults << QString("round %1: the lock outlived the port").arg(round);
            removeEntry(lock);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 of %2 rounds went wrong:\n%3")
                                              .arg(faults.size())
                                              .arg(rounds)
                                              .arg(faults.join('\n'))));
}

// The second line fits the user who reads it: join the group, log in anew, or wait until the
// device is given to the group; and a port busy with no holder that can be named says so. Run as
// an unprivileged user with the groups given, against a device with the owner and mode given.
void TestPortAccess::advice_data() {
    QTest::addColumn<int>("deviceOwner");
    QTest::addColumn<int>("deviceGroup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("exclusive"); // left marked for sole use by a program that ended
    QTest::addColumn<int>("processGroup");
    QTest::addColumn<QList<int>>("extraGroups");
    QTest::addColumn<QString>("message");
    const int dialout = ::getgrnam("dialout") ? int(::getgrnam("dialout")->gr_gid) : -1;
    const int nogroup = int(ChildProcess::kNobody);
    const int nobody = int(ChildProcess::kNobody);
    const QString refused = "Unable to open com port (win error code: 5)\n";
    QTest::newRow("not in the group")
        << 0 << dialout << 0660 << false << nogroup << QList<int>{}
        << refused + "You have no permission to use %PORT. Add your user to the group "
                     "\"dialout\" (sudo adduser $USER dialout), then log out and log in again.";
    QTest::newRow("in the group, the new node not given to it yet")
        << 0 << 0 << 0600 << false << nogroup << QList<int>{dialout}
        << refused + "You have no permission to use %PORT yet: it belongs to root:root with mode "
                     "0600, which gives your group \"dialout\" no access. Right after an adapter "
                     "is plugged in this settles within seconds; if it lasts, the system's device "
                     "rules do not give the port to \"dialout\".";
    // A replug that no device rule gave a group: joining dialout would not help.
    QTest::newRow("not in its group, a node that no rule gave a group")
        << 0 << 0 << 0600 << false << nogroup << QList<int>{}
        << refused + "You have no permission to use %PORT: it belongs to root:root with mode "
                     "0600, which gives its group no access, so joining a group would not help. "
                     "No device rule of the system gives this port to a group: ask an "
                     "administrator to add a udev rule for it, or to grant you access.";
    QTest::newRow("in its group, which its mode gives nothing")
        << 0 << nogroup << 0600 << false << nogroup << QList<int>{}
        << refused + "You have no permission to use %PORT yet: it belongs to root:nogroup with "
                     "mode 0600, which gives your group \"nogroup\" no access. Right after an "
                     "adapter is plugged in this settles within seconds; if it lasts, the "
                     "system's device rules do not give the port to \"nogroup\".";
    // nobody's own group in the user database is nogroup; this session runs without it.
    QTest::newRow("in the group by the user database, not in this session")
        << 0 << nogroup << 0660 << false << 1 << QList<int>{}
        << refused + "You have no permission to use %PORT yet: your user is in the group "
                     "\"nogroup\", but this session began before it was added. Log out and log in "
                     "again, then start the panel again.";
    // The owner's bits count first, and give the owner nothing.
    QTest::newRow("in the group that may use it, refused all the same")
        << nobody << dialout << 0060 << false << nogroup << QList<int>{dialout}
        << refused + "You have no permission to use %PORT, although you are in its group "
                     "\"dialout\". Ask an administrator to check the device's access rights.";
    QTest::newRow("busy, left marked for sole use by a program that ended")
        << nobody << nogroup << 0600 << true << nogroup << QList<int>{}
        << refused + "%PORT is busy, but no program that you can see has it open: a program of "
                     "another user may hold it, or a program that ended left it marked for its "
                     "sole use. Unplug the adapter and plug it in again, or choose another port.";
}

void TestPortAccess::advice() {
    QFETCH(int, deviceOwner);
    QFETCH(int, deviceGroup);
    QFETCH(int, mode);
    QFETCH(bool, exclusive);
    QFETCH(int, processGroup);
    QFETCH(QList<int>, extraGroups);
    QFETCH(QString, message);
    QVERIFY(deviceGroup >= 0);
    PtyPair pty;
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    QCOMPARE(::chown(slave.constData(), uid_t(deviceOwner), gid_t(deviceGroup)), 0);
    QCOMPARE(::chmod(slave.constData(), mode_t(mode)), 0);
    if (exclusive) {
        const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QCOMPARE(::ioctl(fd, TIOCEXCL), 0);
        ::close(fd);
    }
    const auto becomeUser = [&] {
        QList<gid_t> groups;
        for (int g : extraGroups)
            groups << gid_t(g);
        return ::setgroups(size_t(groups.size()), groups.data()) == 0 &&
               ::setgid(gid_t(processGroup)) == 0 && ::setuid(ChildProcess::kNobody) == 0;
    };
    const QString shown = ChildProcess::run(
        becomeUser,
        [&] {
            TComPort port;
            TComPortSettings s;
            s.Port = pty.slavePath();
            port.SetSettings(s);
            return openRefusal(port);
        },
        20000);
    QCOMPARE(shown, message.replace("%PORT", pty.slavePath()));
}

// Who holds a device is known by the device a descriptor is open on, never by a path's text: a
// far end (the process that holds the master, as the simulator does, whichever ptmx it came
// through) and another devpts instance's terminal of the same number are not holders; our very
// terminal opened by another path is. Each holder is a child that sets it up and keeps it.
void TestPortAccess::holders_data() {
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("outcome"); // empty when the port opens
    QTest::newRow("far end, master through /dev/ptmx") << "far end, /dev/ptmx"
                                                       << "";
    QTest::newRow("far end, master through /dev/pts/ptmx") << "far end, /dev/pts/ptmx"
                                                           << "";
    QTest::newRow("far end, master through a ptmx node outside devpts") << "far end, node beside"
                                                                        << "";
    QTest::newRow("another mount namespace's own terminal of the same number") << "other namespace"
                                                                               << "";
    const QString inUse = "Unable to open com port (win error code: 5)\n%PORT is in use by "
                          "tst_portaccess (process %PID). Close that program or choose another "
                          "port.|InUse";
    QTest::newRow("our terminal opened through a bind mount elsewhere") << "bind mount" << inUse;
    QTest::newRow("our terminal, held with another instance's master of the same number")
        << "ours and another far end" << inUse;
}

void TestPortAccess::holders() {
    QFETCH(QString, holder);
    QFETCH(QString, outcome);
    QTemporaryDir folder;
    const QByteArray place = QFile::encodeName(folder.path());
    std::unique_ptr<PtyPair> ours;
    std::function<QByteArray()> setup;
    if (holder == "far end, /dev/ptmx") {
        setup = [] { return holdBothEnds("/dev/ptmx"); };
    } else if (holder == "far end, /dev/pts/ptmx") {
        setup = [] { return holdBothEnds("/dev/pts/ptmx"); };
    } else if (holder == "far end, node beside") {
        setup = [place] { return holdBothEndsThroughNodeBeside(place); };
    } else {
        ours = std::make_unique<PtyPair>();
        QVERIFY(ours->isValid());
        const QByteArray device = QFile::encodeName(ours->slavePath());
        const int number = device.mid(device.lastIndexOf('/') + 1).toInt();
        if (holder == "other namespace") {
            setup = [number] { return holdOwnTerminalNumbered(number); };
        } else if (holder == "ours and another far end") {
            setup = [device, number] { return holdOursAndOtherFarEnd(device, number); };
        } else {
            setup = [device, place] { return holdThroughBindMount(device, place); };
        }
    }
    HoldingChild child(setup);
    if (child.answer().startsWith("skip: "))
        QSKIP(child.answer().constData());
    QVERIFY2(!child.answer().startsWith("error: ") && child.pid() > 0, child.answer().constData());
    const QString port = ours ? ours->slavePath() : QString::fromLocal8Bit(child.answer());

    TComPort panel;
    TComPortSettings s;
    s.Port = port;
    panel.SetSettings(s);
    const QString shown = openRefusalAndCause(panel);
    const bool opened = panel.Connected();
    panel.Close();
    QCOMPARE(shown, outcome.replace("%PORT", port).replace("%PID", QString::number(child.pid())));
    QCOMPARE(opened, outcome.isEmpty());
}

// Names that come from other programs are shown as data, on one line, and bounded.
void TestPortAccess::namesAreShownAsData_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("minicom") << "minicom";
    QTest::newRow("cyrillic") << QByteArray("терминал") << "терминал";
    QTest::newRow("line break") << QByteArray("a\nb\r") << "a\\nb\\r";
    QTest::newRow("terminal escape") << QByteArray("\x1b[31mred") << "\\x1b[31mred";
    QTest::newRow("right-to-left override") << QByteArray("x\u202e027") << "x\\u202e027";
    QTest::newRow("direction isolate and zero-width joiner")
        << QByteArray("a\u2067b\u200dc") << "a\\u2067b\\u200dc";
    QTest::newRow("bytes that are no utf-8") << QByteArray("a\xff\xc3") << "a\\xff\\xc3";
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << "\\xc0\\xaf";
    QTest::newRow("a backslash stays told apart") << QByteArray("a\\x41") << "a\\\\x41";
    QTest::newRow("a nul") << QByteArray("a\0b", 3) << "a\\x00b";
    QTest::newRow("too long") << QByteArray(200, 'n') << QString(64, 'n') + "...";
    QTest::newRow("exactly the bound") << QByteArray(64, 'n') << QString(64, 'n');
}

void TestPortAccess::namesAreShownAsData() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    QCOMPARE(PortError::Printable(raw), shown);
}

// A holder whose name carries a line break and a right-to-left override: the box shows it
// escaped, the sentence keeps its order and its two lines.
void TestPortAccess::holderNameIsShownAsData() {
    PtyPair pty;
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    // The child keeps the slave alone: a holder of the master too would be the far end.
    const HoldingChild holder([&slave]() -> QByteArray {
        if (::open(slave.constData(), O_RDWR | O_NOCTTY) < 0)
            return failure(slave);
        ::prctl(PR_SET_NAME, "x\n\u202e027", 0, 0, 0);
        return "held";
    });
    QCOMPARE(holder.answer(), QByteArray("held"));
    TComPort port;
    TComPortSettings s;
    s.Port = pty.slavePath();
    port.SetSettings(s);
    const QString shown = openRefusal(port);
    QCOMPARE(shown, QString("Unable to open com port (win error code: 5)\n%1 is in use by "
                            "x\\n\\u202e027 (process %2). Close that program or choose another "
                            "port.")
                        .arg(pty.slavePath())
                        .arg(holder.pid()));
}

VELORIN_TEST_GUILESS_MAIN(TestPortAccess)
#include "tst_portaccess.moc"
