// The program's events in the system log from the real window: real lines through a
// pseudo-terminal, the port's life behind an adapter, and the operator's save.
#include "AdapterLink.h"
#include "Bytes.h"
#include "FormFixture.h"
#include "LogCollector.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "app/EventLog.h"
#include "app/PortSession.h"
#include "platform/serial/ComPortStorage.h"
#include "platform/system/LogText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// The real window with its port on a pseudo-terminal, in a working folder of its own, and the
// system log collected.
struct Scene {
    WorkingFolder wd;
    CollectedLog log;
    FormFixture f;

    Scene() { f.state.Devices.NameSensor = QStringLiteral("Датчик цеха"); }

    bool sensorLabelShows(const QString& text) {
        return QTest::qWaitFor([&] { return f.form->lblDispSensor->text() == text; }, 10000);
    }
};

// What the test does to the window; true when the window showed that it happened.
using Step = std::function<bool(Scene&)>;

bool alarm(Scene& s, const QByteArray& line, const QString& labelText) {
    return s.f.pty.write(line) && s.sensorLabelShows(labelText);
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestEventLog : public QObject {
    Q_OBJECT
private slots:
    void linesFromTheWindow_data();
    void linesFromTheWindow();
    void portLinesFromTheWindow_data();
    void portLinesFromTheWindow();
    void alarmFloodThroughThePort();
    void looseCableThroughTheWindow();
};

// Each row drives the window as the devices and the operator do and gives the lines expected,
// "level: text", with %folder for the working folder. The port's own events are in the table
// after this one, where the port is opened by the start-up.
void TestEventLog::linesFromTheWindow_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("alarm")
        << Step([](Scene& s) { return alarm(s, "!SENSOR12\r", "Сработал датчик 1 платы №2"); })
        << QStringList{
               R"(warning: Alarm: sensor "1", board "2" (sensor board "Датчик цеха", address "2"))"};

    QTest::newRow("reply to a query: no line") << Step([](Scene& s) {
        QTest::mouseClick(s.f.form->btnGetTempS, Qt::LeftButton);
        return s.f.pty.readAtLeast(8) == "!GetC_2\r" && s.f.pty.write("!TEMP025\r") &&
               s.sensorLabelShows("Тепература платы датчика: 025C");
    }) << QStringList{};

    // The numbers are whatever the device sent at their places: an escape and a line feed
    // stay inside the one line.
    QTest::newRow("alarm whose numbers are an escape and a line feed")
        << Step([](Scene& s) {
               return alarm(s, "!SENSOR\x1b\n\r", "Сработал датчик \x1b платы №\n");
           })
        << QStringList{
               R"(warning: Alarm: sensor "\x1b", board "\n" (sensor board "Датчик цеха", address "2"))"};

    QTest::newRow("alarm from a board named with CR, LF, ESC and 10 kB")
        << Step([](Scene& s) {
               s.f.state.Devices.NameSensor = "A\rB\nC\x1b" + QString(10000, u'x');
               return alarm(s, "!SENSOR34\r", "Сработал датчик 3 платы №4");
           })
        << QStringList{R"(warning: Alarm: sensor "3", board "4" (sensor board "A\rB\nC\x1b)" +
                       QString(194, u'x') + R"("... (10006 characters), address "2"))"};

    QTest::newRow("refused save of options.ini")
        << Step([](Scene& s) {
               const QString file = s.wd.path("options.ini");
               if (!s.wd.write("options.ini", "[Edits]\r\n") ||
                   !QFile::setPermissions(file,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther))
                   return false;
               QTest::mouseClick(s.f.form->Button8, Qt::LeftButton);
               return s.f.errors.size() == 1;
           })
        << QStringList{"error: Settings not saved to \"./options.ini\": Unable to write to "
                       "./options.ini; %folder/options.ini: the file is read-only"};
}

void TestEventLog::linesFromTheWindow() {
    QFETCH(Step, step);
    QFETCH(QStringList, expected);
    Scene s;
    QVERIFY(s.f.form->ComPort->Connected());
    QVERIFY(step(s));
    expected.replaceInStrings("%folder", s.wd.path());
    QCOMPARE(s.log.lines(), expected);
    for (const QByteArray& line : s.log.sink->raw())
        QVERIFY2(line.size() <= LogText::kMaxLineBytes, line.left(80).constData());
}

// The port's life as the window's start-up and an adapter behind a link give it: each row sets
// up test.ini and the adapter, starts up as the program does, and may then unplug and plug the
// adapter; the lines expected use %port for the adapter's name (as the log escapes it) and
// %folder for the working folder.
struct PortScene {
    explicit PortScene(const QString& adapterName = "adapter") : adapter(wd.path(adapterName)) {}
    WorkingFolder wd;
    CollectedLog log;
    AdapterLink adapter;
    FormFixture f{PortAtStart::Closed};

    // Until the port's log has ended its period: its next event is a line of its own.
    bool logQuiet() {
        return QTest::qWaitFor([&] { return f.panel.PortEvents.Quiet(); }, 5000);
    }
};
using PortStep = std::function<bool(PortScene&)>;
Q_DECLARE_METATYPE(PortStep)

// Lost, then open again, each a while after the one before.
bool lostThenOpenAgain(PortScene& s) {
    s.adapter.plug();
    s.wd.write("test.ini", FormFixture::portSettings(s.adapter.path()));
    s.f.startUp();
    if (!s.logQuiet())
        return false;
    s.adapter.unplug();
    if (!QTest::qWaitFor([&] { return s.f.errors.size() == 1; }, 10000) || !s.logQuiet())
        return false;
    s.adapter.plug();
    return QTest::qWaitFor([&] { return s.f.form->ComPort->Connected(); }, 15000);
}

void TestEventLog::portLinesFromTheWindow_data() {
    QTest::addColumn<QString>("adapterName");
    QTest::addColumn<PortStep>("step");
    QTest::addColumn<QStringList>("expected");
    const QString lost = "error: Port \"%port\" lost: ReadFile function failed (win error code: "
                         "5); The device of %port went away: the adapter was unplugged, or its "
                         "cable is loose. The panel opens the port again by itself when the "
                         "device comes back.";

    QTest::newRow("opened at start-up") << "adapter" << PortStep([](PortScene& s) {
        s.adapter.plug();
        s.wd.write("test.ini", FormFixture::portSettings(s.adapter.path()));
        s.f.startUp();
        return s.f.form->ComPort->Connected();
    }) << QStringList{R"(info: Port "%port" opened)"};

    QTest::newRow("lost, then open again")
        << "adapter" << PortStep(lostThenOpenAgain)
        << QStringList{R"(info: Port "%port" opened)", lost, R"(notice: Port "%port" open again)"};
    // A name that holds a quote cannot end its field early, in the name's field or in the cause.
    QTest::newRow("lost, then open again, a name with a quote")
        << R"(adapter" open again)" << PortStep(lostThenOpenAgain)
        << QStringList{R"(info: Port "%port" opened)", lost, R"(notice: Port "%port" open again)"};

    QTest::newRow("failed to open at start-up")
        << "adapter" << PortStep([](PortScene& s) {
               s.wd.write("test.ini", FormFixture::portSettings(s.adapter.path()));
               s.f.startUp();
               return s.f.errors.size() == 1;
           })
        << QStringList{"error: Port \"%port\" failed to open: Unable to open com port (win error "
                       "code: 2); There is no port %port. Check that the adapter is plugged in, "
                       "or choose another port."};

    QTest::newRow("test.ini refused at start-up")
        << "adapter" << PortStep([](PortScene& s) {
               s.adapter.plug();
               if (!s.wd.write("test.ini", FormFixture::portSettings(s.adapter.path())) ||
                   !QFile::setPermissions(s.wd.path("test.ini"),
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther))
                   return false;
               s.f.startUp();
               return s.f.errors.size() == 1 && !s.f.form->ComPort->Connected();
           })
        << QStringList{"error: Settings not saved to \"./test.ini\": Failed to store settings; "
                       "%folder/test.ini: the file is read-only"};
}

void TestEventLog::portLinesFromTheWindow() {
    QFETCH(QString, adapterName);
    QFETCH(PortStep, step);
    QFETCH(QStringList, expected);
    PortScene s(adapterName);
    QVERIFY2(step(s), qPrintable(s.f.errors.join(" / ")));
    QString port = s.adapter.path();
    expected.replaceInStrings("%port", port.replace("\\", "\\\\").replace("\"", "\\\""));
    expected.replaceInStrings("%folder", s.wd.path());
    QTRY_COMPARE(s.log.lines(), expected);
}

// However fast the alarms come, the log gets at most one line a second after the first, and
// the lines still count every alarm.
void TestEventLog::alarmFloodThroughThePort() {
    Scene s;
    constexpr int alarms = 1000;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(s.f.pty.write(alarmBurst(alarms)));
    QVERIFY(s.sensorLabelShows("Сработал датчик 3 платы №4"));

    // Each line counts its alarms: "Alarm: ..." one, "N alarms in the last second ..." N.
    const auto counted = [&s] {
        int sum = 0;
        for (const QString& line : s.log.lines())
            sum += line.startsWith("warning: Alarm: ")
                       ? 1
                       : line.section(' ', 1, 1).toInt(); // "warning: N alarms ..."
        return sum;
    };
    QTRY_COMPARE_WITH_TIMEOUT(counted(), alarms, 30000);
    const qint64 elapsedMs = clock.elapsed();
    const QStringList lines = s.log.lines();
    QVERIFY2(lines.size() <= 2 + elapsedMs / AlarmLog::kPeriodMs,
             qPrintable(QStringLiteral("%1 lines in %2 ms").arg(lines.size()).arg(elapsedMs)));
    QCOMPARE(lines.first(),
             R"(warning: Alarm: sensor "1", board "2" (sensor board "Датчик цеха", address "2"))");
    QVERIFY2(
        lines.last().endsWith(
            R"(alarms in the last second, last: sensor "3", board "4" (sensor board "Датчик цеха", address "2"))"),
        qPrintable(lines.last()));
}

// A loose cable: a new device behind the port's link every 10 ms, 1,000 times. However many
// losses and reopens that makes, the log gets at most one line a second after the first, the
// lines still count every event the session told, and the last one says the port is open again.
void TestEventLog::looseCableThroughTheWindow() {
    PortScene s;
    s.adapter.plug();
    QVERIFY(s.wd.write("test.ini", FormFixture::portSettings(s.adapter.path())));
    s.f.startUp();
    TPortSession& session = *s.f.form->Session;
    QVERIFY(s.f.form->ComPort->Connected());
    s.log.clear();
    QSignalSpy opened(&session, &TPortSession::Opened);
    QSignalSpy reopened(&session, &TPortSession::Reopened);
    QSignalSpy lost(&session, &TPortSession::Lost);
    QSignalSpy failed(&session, &TPortSession::OpenFailed);
    const auto told = [&] {
        return int(opened.size() + reopened.size() + lost.size() + failed.size());
    };

    constexpr int replugs = 1000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < replugs; ++i) {
        s.adapter.plug();
        QTest::qWait(10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(s.f.form->ComPort->Connected(), 30000);

    // Each line counts its events: a line of its own one, "Port "...": N events ..." N.
    const QString merged = QStringLiteral("Port %1: ").arg(LogText::Quoted(s.adapter.path()));
    const auto counted = [&] {
        int sum = 0;
        for (const QString& line : s.log.lines()) {
            const QString text = line.section(": ", 1);
            sum += text.startsWith(merged) ? text.mid(merged.size()).section(' ', 0, 0).toInt() : 1;
        }
        return sum;
    };
    QTRY_COMPARE_WITH_TIMEOUT(counted(), told(), 10000);
    const qint64 elapsedMs = clock.elapsed();
    const QStringList lines = s.log.lines();
    qInfo("%d replugs: %d events told in %lld ms, %lld lines", replugs, told(), elapsedMs,
          qlonglong(lines.size()));
    qInfo("last line: %s", qPrintable(lines.last()));
    QVERIFY(reopened.size() > 0);
    QVERIFY2(lines.size() <= 2 + elapsedMs / PortLog::kPeriodMs,
             qPrintable(QStringLiteral("%1 lines in %2 ms").arg(lines.size()).arg(elapsedMs)));
    QVERIFY2(lines.last().endsWith("open again"), qPrintable(lines.last()));
}

VELORIN_TEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
