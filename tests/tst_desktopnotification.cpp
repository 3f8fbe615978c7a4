// One notification of the program on the desktop, against a session bus and a notification
// service of the test's own: one call on its way at a time, only its own default action
// activates it, a service that comes later, and the withdrawal when it goes.
#include "NotificationService.h"
#include "PrivateBus.h"
#include "TestMain.h"
#include "platform/desktop/DesktopNotification.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Answers = NotificationService::Answers;

namespace {

const DesktopNotification::Sender kSender{QStringLiteral("Test"), QStringLiteral("test-icon"),
                                          QStringLiteral("test"), QStringLiteral("Show")};

// Shows a notification and returns the service's number for it, once the notification has it
// too; 0 when the service got nothing.
uint shown(DesktopNotification& notification, NotificationServiceThread& service) {
    notification.Show(QStringLiteral("Тревога"), QStringLiteral("text"));
    if (!QTest::qWaitFor([&service] { return !service->Notices().isEmpty(); }) ||
        !NotificationService::Handled())
        return 0;
    return service->Notices().first().id;
}

} // namespace

class TestDesktopNotification : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneCallOnItsWay();
    void activation_data();
    void activation();
    void serviceThatComesLater();
    void withdrawnAtTheEnd_data();
    void withdrawnAtTheEnd();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

void TestDesktopNotification::initTestCase() {
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), qPrintable(m_bus->problem()));
    QVERIFY(m_bus->becomeSessionBus());
}

void TestDesktopNotification::cleanupTestCase() {
    m_bus.reset();
}

// While the service has not answered, nothing more is sent: what is shown meanwhile waits as one,
// the latest, and goes once the answer is in.
void TestDesktopNotification::oneCallOnItsWay() {
    NotificationServiceThread service(m_bus->address(), {true, Answers::HeldNotify});
    QVERIFY(service.registered());
    DesktopNotification notification(kSender);
    notification.Show("1", "first");
    QTRY_COMPARE(service->Notices().size(), 1);
    for (int i = 2; i <= 100; ++i)
        notification.Show(QString::number(i), "later");
    QVERIFY(NotificationService::Handled());
    QCOMPARE(service->Calls(), QStringList({"GetCapabilities", "Notify"}));

    service->ReleaseHeld();
    QTRY_COMPARE(service->Notices().size(), 2);
    QCOMPARE(service->Notices()[1].summary, "100");
    QCOMPARE(service->Notices()[1].replacesId, service->Notices()[0].id);
    service->ReleaseHeld();
    QVERIFY(NotificationService::Handled());
    QCOMPARE(service->Notices().size(), 2);
}

void TestDesktopNotification::activation_data() {
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("activations");
    QTest::newRow("a click on ours") << true << "default" << 1;
    QTest::newRow("a click on another program's") << false << "default" << 0;
    QTest::newRow("another action on ours") << true << "reply" << 0;
}

// Only the default action on this program's notification activates it; the service's signals go
// to every program on the bus.
void TestDesktopNotification::activation() {
    QFETCH(bool, ours);
    QFETCH(QString, action);
    QFETCH(int, activations);
    NotificationServiceThread service(m_bus->address(), {});
    QVERIFY(service.registered());
    DesktopNotification notification(kSender);
    QSignalSpy activated(&notification, &DesktopNotification::Activated);
    QSignalSpy dismissed(&notification, &DesktopNotification::Dismissed);
    const uint id = shown(notification, service);
    QVERIFY(id != 0);
    service->Click(ours ? id : id + 1, action);
    // Signals of one sender arrive in order: once the dismissal is in, so is the click.
    service->Dismiss(id);
    QTRY_COMPARE(dismissed.size(), 1);
    QCOMPARE(activated.size(), activations);
}

// A desktop whose service starts after the program asked for it (one started on demand, or
// started again): the next notification is shown, and its click still comes through.
void TestDesktopNotification::serviceThatComesLater() {
    DesktopNotification notification(kSender);
    QSignalSpy unavailable(&notification, &DesktopNotification::Unavailable);
    QSignalSpy activated(&notification, &DesktopNotification::Activated);
    notification.Show("Тревога", "no service yet");
    QTRY_COMPARE(unavailable.size(), 1);

    NotificationServiceThread service(m_bus->address(), {});
    QVERIFY(service.registered());
    const uint id = shown(notification, service);
    QVERIFY(id != 0);
    service->Click(id);
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(unavailable.size(), 1);
}

void TestDesktopNotification::withdrawnAtTheEnd_data() {
    QTest::addColumn<QString>("before"); // what happened to the notification before the end
    QTest::addColumn<bool>("closed");
    QTest::newRow("on the desktop") << "nothing" << true;
    QTest::newRow("dismissed by the operator") << "dismissed" << false;
}

// The notification is withdrawn when its owner goes; one that the operator dismissed is not
// asked for again.
void TestDesktopNotification::withdrawnAtTheEnd() {
    QFETCH(QString, before);
    QFETCH(bool, closed);
    NotificationServiceThread service(m_bus->address(), {});
    QVERIFY(service.registered());
    uint id = 0;
    {
        DesktopNotification notification(kSender);
        QSignalSpy dismissed(&notification, &DesktopNotification::Dismissed);
        id = shown(notification, service);
        QVERIFY(id != 0);
        if (before == "dismissed") {
            service->Dismiss(id);
            QTRY_COMPARE(dismissed.size(), 1);
        }
    }
    QVERIFY(NotificationService::Handled());
    QCOMPARE(service->Closed(), closed ? QList<uint>{id} : QList<uint>{});
}

VELORIN_TEST_GUILESS_MAIN(TestDesktopNotification)
#include "tst_desktopnotification.moc"
