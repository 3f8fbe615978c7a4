// The serial port layer and the device link on a real pseudo-terminal: the product opens the
// slave, the test plays the devices on the master.
#include "CpuTime.h"
#include "OpenRefusal.h"
#include "PtyPair.h"
#include "RecordingDisplay.h"
#include "TestMain.h"
#include "app/PortLine.h"
#include "link/DeviceLink.h"
#include "platform/serial/ComPort.h"

#include <QSignalSpy>
#include <QTest>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The port and link as the window wires them.
struct LinkFixture {
    PtyPair pty;
    TComPort port;
    DeviceTable devices;
    RecordingDisplay display;
    TPortLine line{port};
    DeviceLink link{line, devices};

    LinkFixture() {
        QObject::connect(&port, &TComPort::RxChar, &port,
                         [this](int count) { link.ComPortRxChar(count, display); });
        TComPortSettings s;
        s.Port = pty.slavePath();
        port.SetSettings(s);
    }
};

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
