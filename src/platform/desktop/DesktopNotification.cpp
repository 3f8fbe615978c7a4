#include "platform/desktop/DesktopNotification.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action that a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");
// The protocol's urgency levels are bytes: 0 low, 1 normal, 2 critical.
constexpr uchar kCritical = 2;
// Never taken off by the service itself; the operator dismisses it, or the program withdraws it.
constexpr qint32 kNeverExpires = 0;

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// For a service that reads the body as markup: the three characters that would start a tag or an
// entity.
QString markupEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

DesktopNotification::DesktopNotification(Sender sender, int callTimeoutMs, QObject* parent)
    : QObject(parent), m_sender(std::move(sender)), m_callTimeoutMs(callTimeoutMs) {}

DesktopNotification::~DesktopNotification() {
    Withdraw();
}

void DesktopNotification::Show(const QString& title, const QString& body) {
    m_next = Texts{title, body};
    sendNext();
}

// Blocking, but only at the program's end and only for a notification that a service has shown,
// so for a service that has answered before.
void DesktopNotification::Withdraw() {
    m_next.reset();
    if (m_id == 0 || !m_bus || !m_bus->isConnected())
        return;
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << m_id;
    m_id = 0;
    m_bus->call(call, QDBus::Block, kWithdrawWaitMs);
}

QDBusConnection* DesktopNotification::bus() {
    if (!m_bus) {
        m_bus = QDBusConnection::sessionBus();
        if (m_bus->isConnected()) {
            // Signals only from whoever holds the service's name: another program cannot
            // activate the notification for it.
            m_bus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                           SLOT(actionInvoked(uint, QString)));
            m_bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                           SLOT(notificationClosed(uint, uint)));
        }
    }
    return m_bus->isConnected() ? &*m_bus : nullptr;
}

// The capabilities are asked first, once per service, since the body must be escaped for a
// service that reads markup and left alone for one that shows it as it is.
void DesktopNotification::sendNext() {
    if (m_busy || !m_next)
        return;
    QDBusConnection* connection = bus();
    if (!connection) {
        m_next.reset();
        failed(QStringLiteral("no session bus (%1)").arg(m_bus->lastError().message()));
        return;
    }
    const bool asking = !m_markup.has_value();
    QDBusMessage call =
        asking ? methodCall(QStringLiteral("GetCapabilities")) : notifyCall(*m_next);
    if (!asking)
        m_next.reset();
    m_busy = true;
    auto* watcher = new QDBusPendingCallWatcher(connection->asyncCall(call, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asking](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                m_busy = false;
                if (answer->isError()) {
                    // What came meanwhile is dropped too: the next Show tries again, from the
                    // capabilities on, since a service that comes back may be another one. A
                    // service that only did not answer in time may still show the last one.
                    m_next.reset();
                    m_markup.reset();
                    if (answer->error().type() == QDBusError::ServiceUnknown)
                        m_id = 0;
                    failed(reasonOf(answer->error()));
                    return;
                }
                if (asking)
                    m_markup = QDBusPendingReply<QStringList>(*answer).value().contains(
                        QLatin1String("body-markup"));
                else
                    m_id = QDBusPendingReply<uint>(*answer).value();
                sendNext();
            });
}

QDBusMessage DesktopNotification::notifyCall(const Texts& texts) const {
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(kCritical)},
                            {QStringLiteral("desktop-entry"), m_sender.desktopEntry}};
    call << m_sender.appName << m_id << m_sender.icon << texts.title
         << (m_markup.value_or(false) ? markupEscaped(texts.body) : texts.body)
         << QStringList{kDefaultAction, m_sender.actionCaption} << hints << kNeverExpires;
    return call;
}

void DesktopNotification::failed(const QString& reason) {
    if (m_toldUnavailable)
        return;
    m_toldUnavailable = true;
    emit Unavailable(reason);
}

QString DesktopNotification::reasonOf(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("no notification service on the session bus (%1)").arg(kService);
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("the notification service did not answer");
    case QDBusError::Disconnected:
        return QStringLiteral("the session bus is gone");
    default:
        return QStringLiteral("the notification service refused: %1: %2")
            .arg(error.name(), error.message());
    }
}

void DesktopNotification::actionInvoked(uint id, const QString& action) {
    if (m_id != 0 && id == m_id && action == kDefaultAction)
        emit Activated();
}

void DesktopNotification::notificationClosed(uint id, uint /*reason*/) {
    if (m_id == 0 || id != m_id)
        return;
    m_id = 0;
    emit Dismissed();
}
