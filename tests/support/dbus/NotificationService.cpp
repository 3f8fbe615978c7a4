/*
 * Implements the test's notification service. Register opens a private connection of its own to
 * the bus and exports the scriptable slots and signals on it. Each protocol slot records its call
 * under the mutex and may hold back its D-Bus reply, while the desktop-side actions are queued
 * into the service's own thread. Calls, Notices and Closed copy their lists under the mutex, so
 * any thread may read them. NotificationServiceThread moves the service onto a started thread,
 * then registers it and later unregisters and deletes it there, blocking its caller each time.
 */
#include "NotificationService.h"

#include <QDBusPendingCallWatcher>
#include <QMutexLocker>
#include <QSignalSpy>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The backslash is escaped first, so that the escapes added for quotes and newlines are not
// doubled: a"b becomes "a\"b".
QString quoted(QString text) {
    return QLatin1Char('"') +
           text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
               .replace(QLatin1Char('"'), QLatin1String("\\\""))
               .replace(QLatin1Char('\n'), QLatin1String("\\n")) +
           QLatin1Char('"');
}

} // namespace

NotificationService::NotificationService(Options options) : m_options(options) {}

bool NotificationService::Register(const QString& busAddress) {
    // The name carries this object's address, so two services in one process get separate
    // connections; Unregister finds the connection again by this name.
    m_connectionName = QStringLiteral("notification-service-%1").arg(quintptr(this));
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The object is exported only once connected, and the service name is taken only once the
    // object is exported.
    return bus.isConnected() &&
           bus.registerObject(kPath, this,
                              QDBusConnection::ExportScriptableSlots |
                                  QDBusConnection::ExportScriptableSignals) &&
           bus.registerService(kService);
}

void NotificationService::Unregister() {
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QStringList NotificationService::Calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<NotificationService::Notice> NotificationService::Notices() const {
    QMutexLocker lock(&m_mutex);
    return m_notices;
}

QList<uint> NotificationService::Closed() const {
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

void NotificationService::ReleaseHeld() {
    // Queued to the service's thread, where its connection is used; each held call is answered
    // with the id Notify gave it, matched by index in m_held and m_heldIds.
    QMetaObject::invokeMethod(this, [this] {
        QMutexLocker lock(&m_mutex);
        QDBusConnection bus(m_connectionName);
        for (qsizetype i = 0; i < m_held.size(); ++i)
            bus.send(m_held[i].createReply(QVariant::fromValue(m_heldIds[i])));
        m_held.clear();
        m_heldIds.clear();
    });
}

void NotificationService::Click(uint id, const QString& action) {
    // Emitted from the service's thread, as a protocol signal sent by the service.
    QMetaObject::invokeMethod(this, [this, id, action] { emit ActionInvoked(id, action); });
}

void NotificationService::Dismiss(uint id) {
    // Reason 2 marks the operator's dismissal here; CloseNotification sends 3.
    QMetaObject::invokeMethod(this, [this, id] { emit NotificationClosed(id, 2); });
}

QString NotificationService::Describe(const Notice& n) {
    QStringList hints;
    for (auto it = n.hints.cbegin(); it != n.hints.cend(); ++it) {
        // A byte as its number, not as a character.
        const QVariant& v = it.value();
        const QString value =
            v.typeId() == QMetaType::UChar ? QString::number(v.value<uchar>()) : v.toString();
        // Each hint reads as key=type:value, for example urgency=uchar:2.
        hints << it.key() + QLatin1Char('=') + QString::fromLatin1(v.typeName()) +
                     QLatin1Char(':') + value;
    }
    return QStringLiteral("Notify summary=%1 body=%2 app_name=%3 app_icon=%4 replaces_id=%5 "
                          "actions=[%6] hints={%7} expire_timeout=%8 -> id %9")
        .arg(quoted(n.summary), quoted(n.body), quoted(n.appName), quoted(n.icon))
        .arg(n.replacesId)
        .arg(n.actions.join(QLatin1Char(',')), hints.join(QLatin1Char(',')))
        .arg(n.expireTimeout)
        .arg(n.id);
}

bool NotificationService::Handled() {
    // Answers come in call order, so once this answer arrives, every earlier call from this
    // process has been answered; the wait lasts up to 10 s.
    QDBusPendingCallWatcher answer(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kService, kPath, kService, QStringLiteral("GetServerInformation"))));
    QSignalSpy finished(&answer, &QDBusPendingCallWatcher::finished);
    return finished.wait(10000);
}

void NotificationService::record(const QString& method) {
    {
        QMutexLocker lock(&m_mutex);
        m_calls << method;
    }
    emit Called(method);
}

bool NotificationService::holdAnswer(bool notify) {
    // Never holds every reply, while HeldNotify holds only those to Notify; setDelayedReply keeps
    // QtDBus from sending the slot's return value.
    const bool hold =
        m_options.answers == Answers::Never || (notify && m_options.answers == Answers::HeldNotify);
    if (hold)
        setDelayedReply(true);
    return hold;
}

QStringList NotificationService::GetCapabilities() {
    record(QStringLiteral("GetCapabilities"));
    holdAnswer(false);
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (m_options.bodyMarkup)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

uint NotificationService::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                 const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap& hints,
                                 int expire_timeout) {
    Notice notice{app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout};
    {
        QMutexLocker lock(&m_mutex);
        // A nonzero replaces_id that was never closed keeps its number. With m_lastId at 4,
        // Notify(replaces 0) gets 5 and Notify(replaces 5) gets 5 again; after
        // CloseNotification(5), Notify(replaces 5) gets 6.
        notice.id = replaces_id != 0 && !m_closed.contains(replaces_id) ? replaces_id : ++m_lastId;
        m_notices << notice;
        // Under Never the reply is delayed but the message is not kept, so it is never answered.
        if (holdAnswer(true) && m_options.answers == Answers::HeldNotify) {
            m_held << message();
            m_heldIds << notice.id;
        }
    }
    // Recorded outside the lock, so handlers of Called can call Calls without locking the mutex
    // twice.
    record(QStringLiteral("Notify"));
    return notice.id;
}

void NotificationService::CloseNotification(uint id) {
    {
        QMutexLocker lock(&m_mutex);
        m_closed << id;
    }
    record(QStringLiteral("CloseNotification"));
    // Under Never, no NotificationClosed follows either.
    if (!holdAnswer(false))
        emit NotificationClosed(id, 3);
}

QString NotificationService::GetServerInformation(QString& vendor, QString& version,
                                                  QString& spec_version) {
    vendor = QStringLiteral("Velorin tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("notification-service");
}

NotificationServiceThread::NotificationServiceThread(const QString& busAddress,
                                                     NotificationService::Options options)
    : m_service(new NotificationService(options)) {
    // The constructor returns only after Register has run in the new thread, so registered() is
    // already set.
    m_thread.start();
    m_service->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_service, [this, busAddress] { m_registered = m_service->Register(busAddress); },
        Qt::BlockingQueuedConnection);
}

NotificationServiceThread::~NotificationServiceThread() {
    // The service is deleted in its own thread before that thread is stopped.
    QMetaObject::invokeMethod(
        m_service,
        [this] {
            m_service->Unregister();
            delete m_service;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
