#pragma once

#include "PortLine.h"
#include "platform/common/TimeSource.h"
#include "platform/serial/ComPort.h"
#include "platform/serial/PortError.h"
#include "platform/serial/PortWatcher.h"
#include "platform/serial/SerialPortList.h"

#include <QObject>

#include <memory>

// Where the port settings are kept between runs, relative to the working folder.
inline const QString kPortSettingsFile = QStringLiteral("./test.ini");

// In a namespace of its own only so that Q_ENUM_NS can give the enumerators' names (QMetaEnum)
// to logs and tests; the code names it TPortAwait.
namespace PortAwaitMeta {
Q_NAMESPACE

// What the session waits for while the port is not open.
enum class TPortAwait {
    Nothing, // it does not wait: the port opens again only by a new set-up or a new start
    Device,  // the port's device to be plugged in (missing, or gone while open)
    Access,  // this user's permission on a device that is there
    Release, // another program to let go of the device
    Retry,   // a device that is there but would not open for another reason
};
Q_ENUM_NS(TPortAwait)

} // namespace PortAwaitMeta
using TPortAwait = PortAwaitMeta::TPortAwait;

// The serial port's whole life: its settings and their file, the set-up's store and open, the
// loss of the device, and the wait until it can be opened again. It tells what happened by
// signals and never touches a widget; the window only reacts.
//
// It is the port's one owner: it alone sets, opens and closes it. The settings are its own value,
// given to the port only as it opens it, so that a choice that could not be stored is never the
// port's. Others see the port as it is (Port), and the device link writes and reads through a
// line that can do nothing else (Line).
//
// States: Closed (not open, not waiting), Open, Waiting (not open, watching the port's name and
// trying again). A failure that may settle by itself (a device not there yet, not yet given its
// group, held for a moment by a prober) is tried again quietly; one that lasts is told once per
// wait, and the wait goes on. A device that hung up but is still there (a modem's carrier drop)
// is tried again on the retry timer, as one that refused is.
class TPortSession : public QObject {
    Q_OBJECT
public:
    enum class TState { Closed, Open, Waiting };

    // Its waits, retries and settling times run on the given clock.
    explicit TPortSession(QString settingsFile = kPortSettingsFile,
                          TimeSource& time = TimeSource::Real(), QObject* parent = nullptr);

    // The port as it is: whether it is open, the settings it was last opened with, and its
    // received characters.
    const TComPort& Port() const { return m_port; }
    // The device link's way to the port: frames out, characters in.
    DeviceLine& Line() { return m_line; }
    // The settings the port is opened with: those loaded or stored last.
    const TComPortSettings& Settings() const { return m_settings; }
    TState State() const { return m_state; }
    TPortAwait Awaiting() const { return m_awaiting; }

    // Takes the settings from the settings file; a missing file, section or key changes nothing.
    // Throws EComPort "Failed to load settings".
    void LoadSettings();
    // What the set-up dialog opens at: the current settings, or, before there is a settings
    // file, the first of the system's ports instead of a name that may not exist here.
    TComPortSettings SettingsToOffer(const QList<TPortEntry>& systemPorts) const;
    // The set-up's outcome (the offered settings again after Cancel): takes and stores them,
    // then opens the port afresh with them and reports Opened, or OpenFailed and what it waits
    // for. Throws EComPort "Failed to store settings" before the port is closed or opened.
    // A refused store changes nothing: the open port, its settings, what the session tells and
    // what it reopens all stay as they were.
    void Apply(const TComPortSettings& chosen);

    // Takes settings without storing them, as LoadSettings does from the file; meant for while
    // the port is not open, which gets them when it is next opened.
    void SetSettings(const TComPortSettings& settings) { m_settings = settings; }
    // Opens the port with the session's settings as they are, for a caller that chose the port
    // itself: nothing is stored and nothing is told. Does nothing when the port is open. A refusal
    // throws EComPort and leaves the session as it was.
    void Open();
    // Closes the port and ends a wait without telling anything: at the program's end, when no
    // window is left to tell. Does nothing when closed.
    void Close();

    // How long a device that has just appeared may refuse before the refusal counts as lasting.
    static constexpr int kSettleMs = 4000;
    // How often a device that is there is tried again: while it may still settle, and after.
    static constexpr int kSettlingRetryMs = 1000;
    static constexpr int kLastingRetryMs = 4000;

signals:
    // The set-up opened the port.
    void Opened(const QString& port);
    // Opened again by itself after a wait.
    void Reopened(const QString& port);
    // The port is not open, and what the session now waits for; sent on each change of either.
    void NotOpen(const QString& port, TPortAwait awaiting);
    // A set-up's open failed, or, while waiting, a refusal that lasts (told once per wait).
    void OpenFailed(const QString& port, const QString& message, TPortCause cause);
    // The device failed while open (unplugged, refused a write); the message's second line says
    // whether the port will be opened again by itself. A device opened again from the node it
    // was lost on, and lost again before it settled, is not told again.
    void Lost(const QString& port, const QString& message);
    // The port that was open is open no more: lost, or closed for a new set-up. Sent first, before
    // anything else is told about it. Close() at the program's end tells nothing.
    void NoLongerOpen(const QString& port);
    // The set-up's settings could not be stored in the settings file; Apply throws after this.
    void StoreRefused(const QString& file, const QString& message);

private:
    // Gives the port the session's settings and opens it; throws EComPort.
    void openPort();
    void portFailed(const QString& message);
    // Whether this device was opened again from the node it was lost on, and is lost again before
    // it settled: the same failure.
    bool lostAgainSoon(const TPortDevice& device) const;
    void tryAgain();
    // An open during the wait was refused by the device found under the name.
    void refusedWhileWaiting(const EComPort& failure, const TPortDevice& device);
    void waitFor(TPortAwait awaiting, const TPortDevice& known);
    // The device refused an open; since when it has been refusing as it is now.
    void noteRefusal(const TPortDevice& device);
    void retryLater();
    void setOpen();
    void setNotOpen(TState state, TPortAwait awaiting);
    void stopWaiting();
    // Marks the cause as told in this wait; true the first time.
    bool firstTold(TPortCause cause);
    QString portName() const { return m_settings.Port; }

    const QString m_settingsFile;
    TimeSource& m_time;
    TComPortSettings m_settings;
    TComPort m_port;
    TPortLine m_line{m_port};
    TPortWatcher m_watcher;
    const std::unique_ptr<SourceTimer> m_retry;
    TState m_state = TState::Closed;
    TPortAwait m_awaiting = TPortAwait::Nothing;
    // The device that went away. The watcher does not report it while it stays as it was; the
    // retry timer tries it, since a device that hung up stays and opens again.
    TPortDevice m_lost;
    // The device last refused, and since when (on the session's clock) it has been there as it
    // is now; kNever while nothing is refused.
    static constexpr qint64 kNever = -1;
    TPortDevice m_refused;
    qint64 m_refusedSince = kNever;
    // The lost device opened again from its node, and when: lost again before it settled, it is
    // the same failure, neither told nor tried again at once.
    TPortDevice m_reopenedLost;
    qint64 m_reopenedLostAt = kNever;
    // Causes already told during this wait, one bit each.
    unsigned m_told = 0;
    // What NotOpen last said, so that it is sent again only when something changed.
    bool m_notOpenSent = false;
    QString m_notOpenPort;
    TPortAwait m_notOpenAwaiting = TPortAwait::Nothing;
};
