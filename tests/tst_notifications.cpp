// Alarms on the desktop, without the window: the alarm notice and its notification against a
// notification service of the test's own on a private session bus, and with no bus at all.
#include "LogCollector.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "TestMain.h"
#include "app/AlarmNotice.h"
#include "link/DeviceTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Answers = NotificationService::Answers;

namespace {

DeviceTable sensorBoard(const QString& name, const QString& address = QStringLiteral("2")) {
    DeviceTable devices;
    devices.NameSensor = name;
    devices.AdrSensor = address;
    return devices;
}

// Returns once the bus itself has answered every call that this process sent before, those to a
// service that is not there too, and the answers have been handled.
bool busRoundTrip() {
    QDBusPendingCallWatcher answer(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))));
    QSignalSpy finished(&answer, &QDBusPendingCallWatcher::finished);
    return finished.wait(10000);
}

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void alarmShown_data();
    void alarmShown();
    void floodUpdatesOneNotification();
    void countStartsAgain_data();
    void countStartsAgain();
    void unavailable_data();
    void unavailable();
    void noSessionBus();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

void TestNotifications::initTestCase() {
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), qPrintable(m_bus->problem()));
    QVERIFY(m_bus->becomeSessionBus());
}

void TestNotifications::cleanupTestCase() {
    m_bus.reset();
}

void TestNotifications::alarmShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("markup"); // the service reads markup in bodies
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    const QString title = QStringLiteral("Тревога: сработал датчик 1 платы №2");
    QTest::newRow("stored name and address")
        << "Датчик цеха"
        << "2"
        << "1"
        << "2" << true << title << "Радио-датчик «Датчик цеха», адрес 2";
    QTest::newRow("no name stored") << ""
                                    << "2"
                                    << "1"
                                    << "2" << true << title << "Радио-датчик, адрес 2";
    QTest::newRow("markup in the name, the service reads markup")
        << "<b>Цех</b> & <a href='x'>"
        << "2"
        << "1"
        << "2" << true << title
        << "Радио-датчик «&lt;b&gt;Цех&lt;/b&gt; &amp; &lt;a href='x'&gt;», адрес 2";
    QTest::newRow("markup in the name, the service shows plain text")
        << "<b>Цех</b> & <a href='x'>"
        << "2"
        << "1"
        << "2" << false << title << "Радио-датчик «<b>Цех</b> & <a href='x'>», адрес 2";
    QTest::newRow("markup in the address")
        << "Цех"
        << "<i>2"
        << "1"
        << "2" << true << title << "Радио-датчик «Цех», адрес &lt;i&gt;2";
    QTest::newRow("a long name is cut")
        << QString(100000, QChar(u'Ж')) << "2"
        << "1"
        << "2" << true << title << "Радио-датчик «" + QString(63, QChar(u'Ж')) + "…», адрес 2";
    QTest::newRow("a cut never splits a character in two")
        << QString(62, QChar(u'a')) + "😀" + QString(10, QChar(u'b')) << "2"
        << "1"
        << "2" << true << title << "Радио-датчик «" + QString(62, QChar(u'a')) + "…», адрес 2";
    QTest::newRow("line breaks in the name show as blanks")
        << "Цех\r\n3\u2028"
        << "2"
        << "1"
        << "2" << true << title << "Радио-датчик «Цех  3 », адрес 2";
    QTest::newRow("the line SENSOR alone: no numbers")
        << "Цех"
        << "2"
        << ""
        << "" << true << "Тревога: сработал датчик  платы №"
        << "Радио-датчик «Цех», адрес 2";
    QTest::newRow("markup in the numbers: the title is plain text")
        << "Цех"
        << "2"
        << "<"
        << "&" << true << "Тревога: сработал датчик < платы №&"
        << "Радио-датчик «Цех», адрес 2";
}

// One alarm, the window not in front: one notification, critical, with the panel's icon and menu
// entry, kept until the operator dismisses it; the capabilities are asked first.
void TestNotifications::alarmShown() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, sensor);
    QFETCH(QString, board);
    QFETCH(bool, markup);
    QFETCH(QString, title);
    QFETCH(QString, body);
    NotificationServiceThread service(m_bus->address(), {markup, Answers::AtOnce});
    QVERIFY(service.registered());
    AlarmNotice notice;
    notice.Raise(sensor, board, sensorBoard(name, address), false);
    QTRY_COMPARE(service->Notices().size(), 1);
    const NotificationService::Notice n = service->Notices().first();
    QCOMPARE(n.summary, title);
    QCOMPARE(n.body, body);
    QCOMPARE(n.appName, "Панель ВЕЛОРИН");
    QCOMPARE(n.icon, "velorin-panel");
    QCOMPARE(n.hints.value("desktop-entry"), QVariant("velorin-panel"));
    // A byte, as the protocol has it: a service ignores an urgency of another type.
    QCOMPARE(n.hints.value("urgency").typeId(), QMetaType::UChar);
    QCOMPARE(n.hints.value("urgency").value<uchar>(), uchar(2));
    QCOMPARE(n.actions, QStringList({"default", "Показать"}));
    QCOMPARE(n.expireTimeout, 0);
    QCOMPARE(n.replacesId, 0u);
    QCOMPARE(service->Calls(), QStringList({"GetCapabilities", "Notify"}));
}

// A thousand alarms at once: the first is shown at once, the rest update the same notification
// once, at the second's end, with the latest alarm and the count.
void TestNotifications::floodUpdatesOneNotification() {
    NotificationServiceThread service(m_bus->address(), {});
    QVERIFY(service.registered());
    AlarmNotice notice;
    for (int i = 1; i <= 1000; ++i)
        notice.Raise(QString::number(i % 10), QStringLiteral("2"), sensorBoard("Цех"), false);
    QTRY_COMPARE_WITH_TIMEOUT(service->Notices().size(), 2, 10000);
    const auto notices = service->Notices();
    QCOMPARE(notices[0].summary, "Тревога: сработал датчик 1 платы №2");
    QCOMPARE(notices[0].body, "Радио-датчик «Цех», адрес 2");
    QCOMPARE(notices[1].replacesId, notices[0].id);
    QCOMPARE(notices[1].summary, "Тревога: сработал датчик 0 платы №2");
    QCOMPARE(notices[1].body, "Радио-датчик «Цех», адрес 2\nТревог: 1000");
    // The period after it brought nothing: the next alarm is shown at once and counted on.
    notice.EndPeriod();
    notice.Raise("5", "2", sensorBoard("Цех"), false);
    QTRY_COMPARE(service->Notices().size(), 3);
    QCOMPARE(service->Notices()[2].replacesId, notices[0].id);
    QCOMPARE(service->Notices()[2].body, "Радио-датчик «Цех», адрес 2\nТревог: 1001");
}

void TestNotifications::countStartsAgain_data() {
    QTest::addColumn<QString>("look"); // how the operator saw the alarms
    QTest::addColumn<bool>("sameNotification");
    QTest::newRow("clicked the notification") << "click" << true;
    QTest::newRow("dismissed it") << "dismiss" << false;
    QTest::newRow("an alarm with the window in front") << "front" << true;
}

// Once the operator has seen the alarms, the next one is counted from one again; a dismissed
// notification is not brought back, a new one comes.
void TestNotifications::countStartsAgain() {
    QFETCH(QString, look);
    QFETCH(bool, sameNotification);
    NotificationServiceThread service(m_bus->address(), {});
    QVERIFY(service.registered());
    AlarmNotice notice;
    QSignalSpy activated(&notice, &AlarmNotice::Activated);
    for (int i = 0; i < 3; ++i)
        notice.Raise("1", "2", sensorBoard("Цех"), false);
    QTRY_COMPARE_WITH_TIMEOUT(service->Notices().size(), 2, 10000);
    QVERIFY(service->Notices()[1].body.endsWith("Тревог: 3"));
    const uint id = service->Notices()[0].id;

    if (look == "click") {
        service->Click(id);
        QTRY_COMPARE(activated.size(), 1);
    } else if (look == "dismiss") {
        service->Dismiss(id);
        QVERIFY(NotificationService::Handled());
    } else {
        notice.Raise("1", "2", sensorBoard("Цех"), true);
    }
    notice.EndPeriod();
    notice.Raise("4", "2", sensorBoard("Цех"), false);
    QTRY_COMPARE(service->Notices().size(), 3);
    const NotificationService::Notice next = service->Notices()[2];
    QCOMPARE(next.summary, "Тревога: сработал датчик 4 платы №2");
    QCOMPARE(next.body, "Радио-датчик «Цех», адрес 2");
    QCOMPARE(next.replacesId, sameNotification ? id : 0u);
    if (look != "click")
        QCOMPARE(activated.size(), 0);
}

void TestNotifications::unavailable_data() {
    QTest::addColumn<bool>("serviceThere");
    QTest::addColumn<QString>("line");
    QTest::newRow("no notification service")
        << false
        << "notice: Desktop notifications not available: no notification service on the session "
           "bus (org.freedesktop.Notifications)";
    QTest::newRow("a service that never answers")
        << true
        << "notice: Desktop notifications not available: the notification service did "
           "not answer";
}

// Without a service, or with one that never answers, the alarm path goes on at once, nothing
// piles up, and the log says once that notifications are not available.
void TestNotifications::unavailable() {
    QFETCH(bool, serviceThere);
    QFETCH(QString, line);
    CollectedLog log;
    std::unique_ptr<NotificationServiceThread> service;
    if (serviceThere) {
        service = std::make_unique<NotificationServiceThread>(
            m_bus->address(), NotificationService::Options{true, Answers::Never});
        QVERIFY(service->registered());
    }
    AlarmNotice notice(AlarmNotice::kPeriodMs, 300);
    for (int i = 0; i < 100; ++i)
        notice.Raise("1", "2", sensorBoard("Цех"), false);
    // The call went out while the alarms were raised, none of them waiting for it.
    if (service)
        QTRY_COMPARE((*service)->Calls(), QStringList{"GetCapabilities"});
    QTRY_COMPARE(log.lines(), QStringList{line});

    // Tried again at the period's end; the alarms that come while that call is out, and the
    // next period's end, wait for it as one.
    notice.EndPeriod();
    for (int i = 0; i < 100; ++i)
        notice.Raise("1", "2", sensorBoard("Цех"), false);
    notice.EndPeriod();
    if (service) {
        QVERIFY(NotificationService::Handled());
        QCOMPARE((*service)->Calls(), QStringList({"GetCapabilities", "GetCapabilities"}));
    } else {
        QVERIFY(busRoundTrip());
        QCOMPARE(log.lines(), QStringList{line});
    }
}

// No session bus at all, in a process of its own (the bus a process connects to is its first):
// three alarms and a period's end cost one line of the log and nothing else.
void TestNotifications::noSessionBus() {
    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
    env.remove("DISPLAY");
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(NOTIFY_PROBE_PATH), {});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("notice: Desktop notifications not available: no session bus ("),
             qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(folder.filePath("no-bus")), qPrintable(lines[0]));
}

VELORIN_TEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
