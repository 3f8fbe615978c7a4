// The product's serial port and device link against the device simulator on a pseudo-terminal.
#include "DevSimProcess.h"
#include "RecordingDisplay.h"
#include "TestMain.h"
#include "app/PortLine.h"
#include "link/DeviceLink.h"
#include "platform/serial/ComPort.h"

#include <QTemporaryDir>
#include <QTest>

// The panel's side of one run: the simulator, an open port on it and a device link reading it.
struct LinkFixture {
    // The constructor body runs after every member below exists, so the simulator has already
    // started when its pty path is read here. Members are destroyed in reverse order, so the port
    // goes before the simulator does.
    explicit LinkFixture(const QStringList& arguments, const QString& port = {}) : sim(arguments) {
        TComPortSettings settings;
        // An empty port means the simulator's own pseudo-terminal. ownAddressesThroughALink passes
        // the path of the link it asked the simulator to make instead.
        settings.Port = port.isEmpty() ? sim.ptyPath() : port;
        comPort.SetSettings(settings);
        // Each RxChar count goes to the link together with the fixture's display, so every reply
        // the link handles is recorded in display.ops.
        QObject::connect(&comPort, &TComPort::RxChar, &comPort,
                         [this](int count) { link.ComPortRxChar(count, display); });
    }
    // The pattern must match a whole recorded op, because it is anchored. For example,
    // "led:0[1-4][0-9]C" matches "led:025C" but not "led:025C " or "xled:025C".
    bool shows(const QString& pattern) const {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        return std::any_of(display.ops.begin(), display.ops.end(),
                           [&](const QString& op) { return re.match(op).hasMatch(); });
    }

    // Declared first, so it is built before the port settings can ask for its pty path.
    DevSimProcess sim;
    TComPort comPort;
    DeviceTable devices;
    RecordingDisplay display;
    // This holds comPort, so it is declared after it.
    TPortLine line{comPort};
    // This uses line and devices, so it is declared after both.
    DeviceLink link{line, devices};
};

class TestDevSimEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void temperatures_data();
    void temperatures();
    void states();
    void alarms_data();
    void alarms();
    void ownAddressesThroughALink();
};

// Faults that the panel is meant to ride out show the same texts.
void TestDevSimEndToEnd::temperatures_data() {
    // Each row's arguments go to the simulator's command line through LinkFixture. temperatures
    // expects the same texts for every row.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("crlf") << QStringList{"--crlf"};
    QTest::newRow("no bang") << QStringList{"--no-bang"};
    QTest::newRow("byte gap") << QStringList{"--byte-gap", "5"};
    QTest::newRow("reply delay") << QStringList{"--reply-delay", "150"};
}

void TestDevSimEndToEnd::temperatures() {
    QFETCH(QStringList, arguments);
    LinkFixture f(arguments);
    // The port is opened only once the simulator has given a terminal path.
    QVERIFY(!f.sim.ptyPath().isEmpty());
    f.comPort.Open();

    f.link.SendCommand(f.devices.AdrRele, "GetC");
    // "0[1-4][0-9]C" accepts the three-digit readings 010 to 049, such as "023C".
    QTRY_VERIFY_WITH_TIMEOUT(f.shows("rele:Тепература платы реле: 0[1-4][0-9]C"), 10000);
    QVERIFY(f.display.ops.contains("page:rele"));
    // This is checked only after the reply is shown; checking earlier would race the reply.
    QVERIFY(f.link.LastCommand.isEmpty());

    f.link.SendCommand(f.devices.AdrSensor, "GetC");
    QTRY_VERIFY_WITH_TIMEOUT(f.shows("sensor:Тепература платы датчика: 0[1-4][0-9]C"), 10000);

    f.link.SendCommand(f.devices.AdrLed, "GetC");
    // The LED board's text carries no label, only the reading after "led:".
    QTRY_VERIFY_WITH_TIMEOUT(f.shows("led:0[1-4][0-9]C"), 10000);
}

void TestDevSimEndToEnd::states() {
    LinkFixture f({});
    f.comPort.Open();
    // Both commands go out without waiting. The GetR reply must show the switched-on state that
    // SetR1 set.
    f.link.SendCommand(f.devices.AdrRele, "SetR1");
    f.link.SendCommand(f.devices.AdrRele, "GetR");
    QTRY_VERIFY_WITH_TIMEOUT(f.display.ops.contains("rele:Состояние реле ВКЛЮЧЕНО "), 10000);
    // No SetR was sent to the sensor board, so its state is expected to read as off.
    f.link.SendCommand(f.devices.AdrSensor, "GetR");
    QTRY_VERIFY_WITH_TIMEOUT(f.display.ops.contains("sensor:Состояние светодиода ВЫКЛЮЧЕНО "),
                             10000);
    f.link.SendCommand(f.devices.AdrLed, "Dac100");
    // Dac100 puts nothing on the display, so the simulator's own log is searched instead. " +"
    // allows one or more spaces, and "$" ends the match at "100".
    QVERIFY(f.sim.waitForLog("state +led 3: level 100$").hasMatch());
}

void TestDevSimEndToEnd::alarms_data() {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("stdin") << "stdin";
    QTest::newRow("SIGUSR1") << "SIGUSR1";
}

void TestDevSimEndToEnd::alarms() {
    QFETCH(QString, trigger);
    LinkFixture f({});
    f.comPort.Open();
    if (trigger == "stdin")
        QVERIFY(f.sim.sendStdin("alarm 1 2\n"));
    else
        QVERIFY(f.sim.signal(SIGUSR1));
    const QStringList alarm{"beep:1000/100", "page:sensor", "sensor:Сработал датчик 1 платы №2"};
    // The whole list is compared, in order, so any extra or reordered op fails the check.
    QTRY_COMPARE_WITH_TIMEOUT(f.display.ops, alarm, 10000);
}

void TestDevSimEndToEnd::ownAddressesThroughALink() {
    // The link's path lives in this folder, which is removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath("ttyDEVSIM");
    // The simulator is told to make its link at port and to answer to these addresses. The fixture
    // opens that same path instead of the pty.
    LinkFixture f({"--link", port, "--relay", "12", "--sensor", "Ж", "--led", ""}, port);
    // The panel's addresses must match the simulator's before anything is sent; the LED board's
    // address is left empty.
    f.devices.AdrRele = "12";
    f.devices.AdrSensor = "Ж";
    f.devices.AdrLed = "";
    f.comPort.Open();

    // The board with the empty address must still answer GetC.
    f.link.SendCommand(f.devices.AdrLed, "GetC");
    QTRY_VERIFY_WITH_TIMEOUT(f.shows("led:0[1-4][0-9]C"), 10000);
    f.link.SendCommand(f.devices.AdrSensor, "SetR1");
    f.link.SendCommand(f.devices.AdrSensor, "GetR");
    QTRY_VERIFY_WITH_TIMEOUT(f.display.ops.contains("sensor:Состояние светодиода ВКЛЮЧЕНО "),
                             10000);
    // The board number of an alarm is the last character of the sensor board's address.
    f.display.ops.clear();
    // Only a sensor number is sent, and the board number in the text comes from the sensor board's
    // address.
    QVERIFY(f.sim.sendStdin("alarm 3\n"));
    QTRY_VERIFY_WITH_TIMEOUT(f.display.ops.contains("sensor:Сработал датчик 3 платы №Ж"), 10000);
}

VELORIN_TEST_GUILESS_MAIN(TestDevSimEndToEnd)
#include "tst_devsim_e2e.moc"
