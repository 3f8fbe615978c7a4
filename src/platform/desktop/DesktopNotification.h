#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusError;
class QDBusMessage;

// One notification of the program on the desktop (freedesktop.org Desktop Notifications on the
// session bus): shown, updated in place, activated by the operator and withdrawn. Every call but
// the withdrawal is asynchronous, and at most one is on its way: what is shown meanwhile folds
// into the one next call. Without a bus, without a service or with a service that does not
// answer, it shows nothing and says so once.
class DesktopNotification : public QObject {
    Q_OBJECT
public:
    // Who sends: the name and icon the desktop shows, the desktop entry it groups the
    // notification under, and the caption of the action that activates it.
    struct Sender {
        QString appName;
        QString icon;
        QString desktopEntry;
        QString actionCaption;
    };
    // How long a service may take to answer; meanwhile later texts wait as one.
    static constexpr int kCallTimeoutMs = 10000;
    // How long the withdrawal may hold the program, at its end.
    static constexpr int kWithdrawWaitMs = 500;

    explicit DesktopNotification(Sender sender, int callTimeoutMs = kCallTimeoutMs,
                                 QObject* parent = nullptr);
    // Withdraws the notification.
    ~DesktopNotification() override;
    DesktopNotification(const DesktopNotification&) = delete;
    DesktopNotification& operator=(const DesktopNotification&) = delete;

    // Shows the texts, critical and until the operator dismisses them, in place of what this
    // notification showed. Both are plain text; the body is escaped for a service that reads
    // markup in it.
    void Show(const QString& title, const QString& body);
    // Takes the notification off the desktop, waiting at most kWithdrawWaitMs for the service.
    void Withdraw();

signals:
    // The operator activated the notification (its default action).
    void Activated();
    // The notification left the desktop without being withdrawn: dismissed or expired. The next
    // Show makes a new one.
    void Dismissed();
    // The first time a notification could not be shown, with the reason.
    void Unavailable(const QString& reason);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Texts {
        QString title;
        QString body;
    };
    // The session bus, connected at the first need; none when there is no bus.
    QDBusConnection* bus();
    void sendNext();
    QDBusMessage notifyCall(const Texts& texts) const;
    void failed(const QString& reason);
    static QString reasonOf(const QDBusError& error);

    const Sender m_sender;
    const int m_callTimeoutMs;
    std::optional<QDBusConnection> m_bus;
    bool m_busy = false;          // a call is on its way
    std::optional<Texts> m_next;  // what to show once it has come back
    std::optional<bool> m_markup; // whether the service reads markup in the body; asked once
    uint m_id = 0;                // the service's number for the notification shown; 0 for none
    bool m_toldUnavailable = false;
};
