// Alarms on the desktop from the real window: an alarm line on the port while the window is not
// in front gives a notification from a notification service of the test's own on a private
// session bus, and activating it brings the window back at the sensor page.
#include "FormFixture.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "WindowTestMain.h"
#include "app/AlarmNotice.h"
#include "app/CommandLine.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The real window with its port on a pseudo-terminal, the sensor board's name stored, and its
// alarms told through a notice to a notification service of the test's own.
struct NoticedForm : FormFixture {
    NotificationServiceThread service;
    AlarmNotice notice;
    QWidget other;

    explicit NoticedForm(const QString& busAddress) : service(busAddress, {}) {
        state.Devices.NameSensor = QStringLiteral("Датчик цеха");
        form->Tones.SetPlayer({});
        form->SetAlarmNotice(&notice);
        form->show();
        form->activateWindow();
    }
    // Shown, and then where the row says: "front", "behind" another window, or "minimised".
    bool placed(const QString& where) {
        if (!service.registered() || !QTest::qWaitForWindowActive(form.get()))
            return false;
        if (where == QLatin1String("behind")) {
            other.show();
            other.activateWindow();
            return QTest::qWaitForWindowActive(&other) &&
                   QTest::qWaitFor([this] { return !form->isActiveWindow(); });
        }
        if (where == QLatin1String("minimised")) {
            form->showMinimized();
            return QTest::qWaitFor([this] { return form->isMinimized(); });
        }
        return form->isActiveWindow();
    }
};

} // namespace

class TestNotificationWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void notifiedWhenNotInFront_data();
    void notifiedWhenNotInFront();
    void activationBringsTheWindowBack_data();
    void activationBringsTheWindowBack();
    void turnedOff_data();
    void turnedOff();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

void TestNotificationWindow::initTestCase() {
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), qPrintable(m_bus->problem()));
    QVERIFY(m_bus->becomeSessionBus());
}

void TestNotificationWindow::cleanupTestCase() {
    m_bus.reset();
}

void TestNotificationWindow::notifiedWhenNotInFront_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("notices");
    QTest::newRow("alarm, window in front") << "front" << QByteArray("!SENSOR12\r") << 0;
    QTest::newRow("alarm, another window in front") << "behind" << QByteArray("!SENSOR12\r") << 1;
    QTest::newRow("alarm, window minimised") << "minimised" << QByteArray("!SENSOR12\r") << 1;
    QTest::newRow("a reply, not an alarm, window behind")
        << "behind" << QByteArray("!TEMP025\r") << 0;
}

// The window shows the line as it always did; the desktop gets a notification only for an alarm
// that the operator is not looking at.
void TestNotificationWindow::notifiedWhenNotInFront() {
    QFETCH(QString, window);
    QFETCH(QByteArray, line);
    QFETCH(int, notices);
    NoticedForm f(m_bus->address());
    QVERIFY(f.placed(window));
    QTest::mouseClick(f.form->btnGetTempS, Qt::LeftButton);
    QVERIFY(f.pty.write(line));
    const bool alarm = line.contains("SENSOR");
    QTRY_COMPARE(f.form->lblDispSensor->text(), alarm ? QString("Сработал датчик 1 платы №2")
                                                      : QString("Тепература платы датчика: 025C"));
    QCOMPARE(f.form->PageControl1->currentWidget(), f.form->TabSheet2);
    if (notices == 0) {
        QVERIFY(NotificationService::Handled());
        QCOMPARE(f.service->Calls(), QStringList{});
        return;
    }
    QTRY_COMPARE(f.service->Notices().size(), notices);
    const NotificationService::Notice n = f.service->Notices().first();
    QCOMPARE(n.summary, "Тревога: сработал датчик 1 платы №2");
    QCOMPARE(n.body, "Радио-датчик «Датчик цеха», адрес 2");
    QCOMPARE(n.hints.value("urgency").value<uchar>(), uchar(2));
    QCOMPARE(n.icon, "velorin-panel");
}

void TestNotificationWindow::activationBringsTheWindowBack_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("behind another window") << "behind";
    QTest::newRow("minimised") << "minimised";
}

// The operator clicks the notification after the window has gone to another page: the window
// comes back in front, restored, at the sensor page, and its buttons answer at once.
void TestNotificationWindow::activationBringsTheWindowBack() {
    QFETCH(QString, window);
    NoticedForm f(m_bus->address());
    QVERIFY(f.placed(window));
    QVERIFY(f.pty.write("!SENSOR12\r"));
    QTRY_COMPARE(f.service->Notices().size(), 1);
    QVERIFY(NotificationService::Handled());
    f.form->PageControl1->setCurrentWidget(f.form->TabSheet1);

    f.service->Click(f.service->Notices().first().id);
    QTRY_COMPARE(f.form->PageControl1->currentWidget(), f.form->TabSheet2);
    QVERIFY(!f.form->isMinimized());
    QTRY_VERIFY(f.form->isActiveWindow());
    f.frames();
    QTest::mouseClick(f.form->btnLedOn, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!SetR1_2\r"});
}

// Notifications are on unless the command line turns them off.
void TestNotificationWindow::turnedOff_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("notifications");
    QTest::newRow("no arguments") << QStringList{} << true;
    QTest::newRow("--no-notifications") << QStringList{"--no-notifications"} << false;
    QTest::newRow("among Qt's options")
        << QStringList{"-style", "fusion", "--no-notifications", "-platform", "xcb"} << false;
    QTest::newRow("after --: not an option") << QStringList{"--", "--no-notifications"} << true;
    QTest::newRow("a longer word") << QStringList{"--no-notifications-please"} << true;
}

void TestNotificationWindow::turnedOff() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, notifications);
    QList<QByteArray> bytes{"velorin-panel"};
    for (const QString& a : arguments)
        bytes << a.toUtf8();
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    QCOMPARE(CommandLine::Notifications(int(argv.size()), argv.data()), notifications);
}

VELORIN_TEST_MAIN(TestNotificationWindow)
#include "tst_notificationwindow.moc"
