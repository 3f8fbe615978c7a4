// The serial port layer and the device link on a real pseudo-terminal: the product opens the
// slave, the test plays the devices on the master.
#include "ChildProcess.h"
#include "CpuTime.h"
#include "PtyPair.h"
#include "RecordingDisplay.h"
#include "TestMain.h"
#include "link/DeviceLink.h"
#include "platform/serial/ComPort.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The port and link as the window wires them.
struct LinkFixture {
    PtyPair pty;
    TComPort port;
    DeviceTable devices;
    RecordingDisplay display;
    DeviceLink link{port, devices, display};

    LinkFixture() {
        QObject::connect(&port, &TComPort::RxChar, &port,
                         [this](int count) { link.ComPortRxChar(count); });
        TComPortSettings s;
        s.Port = pty.slavePath();
        port.SetSettings(s);
    }
};

const char* causeName(TPortCause cause) {
    switch (cause) {
    case TPortCause::Other:
        return "other";
    case TPortCause::NoPortChosen:
        return "no port chosen";
    case TPortCause::Missing:
        return "missing";
    case TPortCause::NoPermission:
        return "no permission";
    case TPortCause::InUse:
        return "in use";
    case TPortCause::NotSerial:
        return "not serial";
    case TPortCause::BadLock:
        return "bad lock";
    }
    return "?";
}

QString openError(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message();
    }
    return {};
}

// The message and, after a "|", the cause that a caller acts on.
QString openErrorAndCause(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message() + "|" + causeName(e.Cause());
    }
    return {};
}

// Writes a lock file as the serial port does, the owner's process number alone on the first
// line, or as terminal programs do, the number right-aligned in ten places and their name after.
bool writeLock(const QString& path, qint64 pid, bool uucpStyle = false) {
    QFile lock(path);
    const QByteArray text = uucpStyle
                                ? QByteArray::number(pid).rightJustified(10) + " minicom root\n"
                                : QByteArray::number(pid) + "\nvelorin-panel\nhost\n";
    return lock.open(QIODevice::WriteOnly | QIODevice::Truncate) && lock.write(text) > 0;
}

// The number of a process that has just ended and been reaped.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child ? child : -1;
}

} // namespace

class TestComPort : public QObject {
    Q_OBJECT
private slots:
    void framesOnTheLine_data();
    void framesOnTheLine();
    void repliesInAnyChunking_data();
    void repliesInAnyChunking();
    void replyMeetsTheCommandPendingWhenItArrives();
    void writeToClosedPort();
    void openFailures_data();
    void openFailures();
    void staleLock_data();
    void staleLock();
    void refusedLineSettingClosesThePort();
    void deviceLossIsReportedOnce();
    void writeToVanishedDevice();
    void sendingDuringAFlood();
    void sendingWhileInputWaits();
    void reopenAfterClose();
};

void TestComPort::framesOnTheLine_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("relay on") << "1"
                              << "SetR1" << QByteArray("\x21\x53\x65\x74\x52\x31\x5F\x31\x0D");
    QTest::newRow("empty address") << ""
                                   << "GetC" << QByteArray("!GetC_\r");
    QTest::newRow("address 12") << "12"
                                << "GetC" << QByteArray("!GetC_12\r");
    QTest::newRow("address with blank") << "1 "
                                        << "GetC" << QByteArray("!GetC_1 \r");
    QTest::newRow("cyrillic address as windows-1251") << "Ая"
                                                      << "GetR" << QByteArray("!GetR_\xC0\xFF\r");
    QTest::newRow("no windows-1251 byte") << "€Ω"
                                          << "GetR" << QByteArray("!GetR_\x88?\r");
    QTest::newRow("dac level") << "3"
                               << "Dac007" << QByteArray("!Dac007_3\r");
}

void TestComPort::framesOnTheLine() {
    QFETCH(QString, address);
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    LinkFixture f;
    f.port.Open();
    f.link.SendCommand(address, command);
    QCOMPARE(f.pty.readAtLeast(bytes.size()), bytes);
    QCOMPARE(f.link.LastCommand, "!" + command + "_" + address + "\r");
}

void TestComPort::repliesInAnyChunking_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::newRow("whole") << QList<QByteArray>{"!TEMP023\r"};
    QTest::newRow("split in three") << QList<QByteArray>{"!TE", "MP0", "23\r"};
    QTest::newRow("line end alone") << QList<QByteArray>{"!TEMP023", "\r"};
    QTest::newRow("byte by byte") << QList<QByteArray>{"!", "T", "E", "M", "P",
                                                       "0", "2", "3", "\r"};
    QTest::newRow("crlf") << QList<QByteArray>{"!TEMP023\r\n"};
}

// A reply is interpreted once, whatever pieces the line delivers it in.
void TestComPort::repliesInAnyChunking() {
    QFETCH(QList<QByteArray>, chunks);
    LinkFixture f;
    f.port.Open();
    f.link.SendCommand(f.devices.AdrRele, "GetC");
    f.pty.readAtLeast(8);
    for (const QByteArray& chunk : chunks) {
        QVERIFY(f.pty.write(chunk));
        QTest::qWait(5); // let each piece arrive as its own batch
    }
    const QStringList expected{"page:rele", "rele:Тепература платы реле: 023C"};
    QTRY_COMPARE(f.display.ops, expected);
    QVERIFY(f.link.LastCommand.isEmpty());
}

// Several replies in one write: each is taken at once against the command pending then, and a
// reply's end never waits in the queue for more traffic.
void TestComPort::replyMeetsTheCommandPendingWhenItArrives() {
    LinkFixture f;
    f.port.Open();
    f.link.SendCommand(f.devices.AdrSensor, "GetR");
    QVERIFY(f.pty.write("!LEDON\r!SENSOR12\r!TEMP044\r"));
    const QStringList expected{"page:sensor", "sensor:Состояние светодиода ВКЛЮЧЕНО ",
                               "beep:1000/100", "page:sensor", "sensor:Сработал датчик 1 платы №2"};
    QTRY_COMPARE(f.display.ops, expected);

    // The last reply of a burst is shown without any further traffic.
    f.display.ops.clear();
    f.link.SendCommand(f.devices.AdrLed, "GetC");
    QVERIFY(f.pty.write("!TEMP031\r"));
    QTRY_COMPARE(f.display.ops, QStringList{"led:031C"});
}

void TestComPort::writeToClosedPort() {
    LinkFixture f;
    try {
        f.link.SendCommand("2", "SetR0");
        QFAIL("a write to a closed port must fail");
    } catch (const EComPort& e) {
        QCOMPARE(e.Message(), "WriteFile function failed (win error code: 6)");
    }
    QCOMPARE(f.link.LastCommand, "!SetR0_2\r");
}

// Each cause of a refused open: the first line is the platform's, with a Windows number; the
// second says what is wrong and what to do. %PORT is the name opened, %PID the holder.
void TestComPort::openFailures_data() {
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
                             << "missing";
    QTest::newRow("empty name") << "empty name"
                                << notThere + "No port is chosen. Choose one in the \"Setup\" "
                                              "dialog."
                                << "no port chosen";
    QTest::newRow("link to a missing device")
        << "link to a missing device"
        << notThere + "%PORT leads to /dev/ttyNOSUCH9, which does not exist. Check that the "
                      "adapter is plugged in, or choose another port."
        << "missing";
    QTest::newRow("busy: a second opener") << "second opener" << refused + inUse << "in use";
    QTest::newRow("busy: a second opener through a link")
        << "second opener, link" << refused + inUse << "in use";
    QTest::newRow("busy: a program without a lock")
        << "unlocked holder" << refused + inUse << "in use";
    QTest::newRow("busy: a lock of a running program")
        << "live lock" << refused + inUse << "in use";
    QTest::newRow("busy: a terminal program's lock")
        << "live lock, uucp style" << refused + inUse << "in use";
    QTest::newRow("no permission")
        << "no permission"
        << refused + "You have no permission to use %PORT. Add your user to the group "
                     "\"dialout\" (sudo adduser $USER dialout), then log out and log in again."
        << "no permission";
    QTest::newRow("a folder") << "folder" << refused + "%PORT is a folder, not a serial port."
                              << "not serial";
    QTest::newRow("a regular file")
        << "regular file"
        << "Unable to open com port (win error code: 1)\n%PORT is not a serial port."
        << "not serial";
    QTest::newRow("/dev/null") << "/dev/null"
                               << "Unable to open com port (win error code: 1)\n%PORT is not a "
                                  "serial port."
                               << "not serial";
    QTest::newRow("settings refused: 1.5 stop bits")
        << "1.5 stop bits"
        << "SetCommState function failed (win error code: 87)"
        << "other";
}

void TestComPort::openFailures() {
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
    QString command = "tst_comport";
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
            writeLock(PortAccess::LockPath(pty.slavePath()), pid, cause.endsWith("uucp style")));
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
        const QByteArray slave = QFile::encodeName(pty.slavePath());
        QCOMPARE(::chown(slave.constData(), 0, 0), 0);
        QCOMPARE(::chmod(slave.constData(), 0600), 0);
        shown = ChildProcess::run(ChildProcess::dropToNobody, [&] {
            second.SetSettings(s);
            return openErrorAndCause(second);
        });
    } else {
        second.SetSettings(s);
        shown = openErrorAndCause(second);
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
void TestComPort::staleLock_data() {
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

void TestComPort::staleLock() {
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
    auto attempt = [&] {
        TComPort port;
        TComPortSettings s;
        s.Port = pty.slavePath();
        port.SetSettings(s);
        const QString failure = openError(port);
        if (!failure.isEmpty())
            return failure;
        // The lock is this process's now, and goes with the port.
        QFile taken(lock);
        if (!taken.open(QIODevice::ReadOnly) ||
            taken.readLine().trimmed().toLongLong() != ::getpid())
            return QString("the lock was not taken over");
        port.Close();
        return QFile::exists(lock) ? QString("the lock outlived the port") : QString("taken over");
    };
    QString shown = asNobody ? ChildProcess::run(ChildProcess::dropToNobody, attempt) : attempt();
    QFile::remove(lock);
    result.replace("%LOCK", lock).replace("%PID", QString::number(dead));
    QCOMPARE(shown, result);
}

void TestComPort::refusedLineSettingClosesThePort() {
    PtyPair pty;
    TComPort port;
    TComPortSettings s;
    s.Port = pty.slavePath();
    s.DataBits = TDataBits::dbSeven; // a pseudo-terminal keeps its 8 data bits
    port.SetSettings(s);
    QCOMPARE(openError(port), "SetCommState function failed (win error code: 87)");
    QVERIFY(!port.Connected());
}

// Once the device is gone QSerialPort repeats its error endlessly; the layer must report it once,
// close the port and leave the processor idle.
void TestComPort::deviceLossIsReportedOnce() {
    LinkFixture f;
    f.port.Open();
    QSignalSpy failed(&f.port, &TComPort::Failed);
    f.pty.closeMaster();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), "ReadFile function failed (win error code: 5)");
    QVERIFY(!f.port.Connected());

    const double before = ProcessCpuSeconds();
    QTest::qWait(500);
    const double spent = ProcessCpuSeconds() - before;
    QCOMPARE(failed.count(), 1);
    // A busy loop would spend the whole half second; the limit is a tenth of it.
    QVERIFY2(spent < 0.05, qPrintable(QString("CPU %1 s in 0.5 s after the loss").arg(spent)));
}

// A write that finds the device gone reports it once, as a read would, and its exception is
// marked as told so the error box does not show it again.
void TestComPort::writeToVanishedDevice() {
    LinkFixture f;
    f.port.Open();
    QSignalSpy failed(&f.port, &TComPort::Failed);
    f.pty.closeMaster();
    try {
        f.link.SendCommand("1", "GetC");
        QFAIL("a write to a vanished device must fail");
    } catch (const EComPort& e) {
        QCOMPARE(e.Message(), "WriteFile function failed (win error code: 5)");
        QVERIFY(e.AlreadyReported());
    }
    QCOMPARE(failed.count(), 1);
    QVERIFY(!f.port.Connected());
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
}

// Under a flood, a write's wait can take input that the read notification then no longer finds;
// QSerialPort reports that empty read as a read error. The port must stay open and working.
void TestComPort::sendingDuringAFlood() {
    LinkFixture f;
    f.port.Open();
    QSignalSpy failed(&f.port, &TComPort::Failed);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        const QByteArray chunk = QByteArray("!TEMP023\r!LEDON\rnoise noise\r").repeated(64);
        char sink[4096];
        while (!stop) {
            if (::write(f.pty.masterFd(), chunk.constData(), size_t(chunk.size())) < 0)
                std::this_thread::yield();
            while (::read(f.pty.masterFd(), sink, sizeof sink) > 0) {
            }
        }
    });
    // Sends queued from another thread, as input events reach the loop, race the notifications.
    std::atomic<int> sent{0};
    std::thread clicks([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QMetaObject::invokeMethod(
                &f.port,
                [&] {
                    try {
                        f.link.SendCommand("1", "GetC");
                        ++sent;
                    } catch (const EComPort&) {
                    }
                },
                Qt::QueuedConnection);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 1500 || !failed.isEmpty(), 20000);
    stop = true;
    clicks.join();
    device.join();
    QCOMPARE(failed.count(), 0);
    QVERIFY(f.port.Connected());
}

// The descriptor this process holds on the given pseudo-terminal slave, found through /proc.
int descriptorOf(const QString& path) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(name)).symLinkTarget() == path)
            return name.toInt();
    }
    return -1;
}

// A send that runs while input waits unread: its wait for the write takes the input first, and
// the read that the port's own notification then makes finds nothing. That is no lost device.
void TestComPort::sendingWhileInputWaits() {
    LinkFixture f;
    f.port.Open();
    QSignalSpy failed(&f.port, &TComPort::Failed);
    const int fd = descriptorOf(f.pty.slavePath());
    QVERIFY(fd >= 0);
    for (int i = 1; i <= 20; ++i) {
        QVERIFY(f.pty.write("noise\r"));
        pollfd input{fd, POLLIN, 0};
        QCOMPARE(::poll(&input, 1, 3000), 1); // the input is there before the loop looks
        QMetaObject::invokeMethod(
            &f.port, [&] { f.link.SendCommand("1", "GetR"); }, Qt::QueuedConnection);
        QTRY_COMPARE(f.pty.received().count("!GetR_1\r"), i);
        QCOMPARE(failed.count(), 0);
    }
    QVERIFY(f.port.Connected());
    // And input is still delivered afterwards.
    f.display.ops.clear();
    f.link.SendCommand("1", "GetR");
    QVERIFY(f.pty.write("!LEDOFF\r"));
    QTRY_VERIFY(f.display.ops.contains("rele:Состояние реле ВЫКЛЮЧЕНО "));
}

void TestComPort::reopenAfterClose() {
    LinkFixture f;
    f.port.Open();
    f.port.Close();
    QVERIFY(!f.port.Connected());
    f.port.Close(); // closing twice is harmless
    f.port.Open();
    f.link.SendCommand("1", "GetR");
    QCOMPARE(f.pty.readAtLeast(8), QByteArray("!GetR_1\r"));
}

VELORIN_TEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
