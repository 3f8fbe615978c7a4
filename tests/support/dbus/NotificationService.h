#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// A desktop notification service of a test's own: registers org.freedesktop.Notifications on the
// bus at an address, keeps every call, and plays the desktop's side of a notification: the
// operator's click and dismissal. It reads markup in bodies or not, and answers at once, holds its
// answers to Notify until told, or never answers at all.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    enum class Answers { AtOnce, HeldNotify, Never };
    struct Options {
        bool bodyMarkup = true;
        Answers answers = Answers::AtOnce;
    };
    // One Notify as it came, and the number it was given.
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
        uint id = 0;
    };

    explicit NotificationService(Options options);

    // On the bus at the address under the service's name; false when either fails. Called in
    // the thread the service lives in.
    bool Register(const QString& busAddress);
    void Unregister();

    // What came so far, from any thread: every call's method name, every Notify, and the
    // numbers asked to be closed. GetServerInformation is answered and not kept: a test calls it
    // to know that the service has handled every call before.
    QStringList Calls() const;
    QList<Notice> Notices() const;
    QList<uint> Closed() const;

    // The desktop's side, from any thread: answers the held Notify calls, a click on the
    // notification (its default action), the operator's dismissal.
    void ReleaseHeld();
    void Click(uint id, const QString& action = QStringLiteral("default"));
    void Dismiss(uint id);

    // A notice in one line, for a person to read.
    static QString Describe(const Notice& notice);
    // Returns once the service on this process's session bus has answered every call that this
    // process sent it before, and the answers have been handled (a service answers in the order
    // of the calls); false when no answer came.
    static bool Handled();

public slots:
    // The protocol's methods.
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints,
                             int expire_timeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                              QString& spec_version);

signals:
    // The protocol's signals.
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& action_key);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    // Each call as it came, in the service's thread.
    void Called(const QString& method);

private:
    // Not answered now: kept for ReleaseHeld, or forever.
    bool holdAnswer(bool notify);
    void record(const QString& method);

    const Options m_options;
    QString m_connectionName;
    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<Notice> m_notices;
    QList<uint> m_closed;
    QList<QDBusMessage> m_held;
    QList<uint> m_heldIds;
    uint m_lastId = 0;
};

// The service on a thread of its own, as a desktop's service is a process of its own: a call that
// the program waits for is answered while the test's thread waits in it.
class NotificationServiceThread {
public:
    NotificationServiceThread(const QString& busAddress, NotificationService::Options options);
    ~NotificationServiceThread();
    NotificationServiceThread(const NotificationServiceThread&) = delete;
    NotificationServiceThread& operator=(const NotificationServiceThread&) = delete;

    bool registered() const { return m_registered; }
    NotificationService* operator->() { return m_service; }

private:
    QThread m_thread;
    NotificationService* m_service;
    bool m_registered = false;
};
