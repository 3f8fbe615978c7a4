#include "PortSession.h"

#include "platform/serial/ComPortStorage.h"
#include "platform/serial/PortAccess.h"

#include <QFileInfo>

namespace {

// Causes that a system still settling gives for a while: the device is not there yet, not yet
// given its group, or held for a moment by a program that probes every new port.
bool maySettle(TPortCause cause) {
    return cause == TPortCause::Missing || cause == TPortCause::NoPermission ||
           cause == TPortCause::InUse;
}

TPortAwait awaitingFor(TPortCause cause) {
    switch (cause) {
    case TPortCause::Missing:
        return TPortAwait::Device;
    case TPortCause::NoPermission:
        return TPortAwait::Access;
    case TPortCause::InUse:
        return TPortAwait::Release;
    default:
        break;
    }
    return TPortAwait::Retry;
}

// The same node under the name: a device that hung up and stays, whatever its time stamps say.
bool sameNode(const TPortDevice& a, const TPortDevice& b) {
    return a.Exists() && a.Path == b.Path && a.Device == b.Device && a.Inode == b.Inode;
}

// The loss box's second line: what happened, and whether the panel will bring the port back.
QString lossExplanation(const QString& port, bool waits) {
    if (waits)
        return QStringLiteral("The device of %1 went away: the adapter was unplugged, or its "
                              "cable is loose. The panel opens the port again by itself when the "
                              "device comes back.")
            .arg(port);
    return QStringLiteral("The device of %1 went away. A pseudo-terminal does not come back "
                          "under its name: start the panel again and choose the new one.")
        .arg(port);
}

} // namespace

TPortSession::TPortSession(QString settingsFile, TimeSource& time, QObject* parent)
    : QObject(parent), m_settingsFile(std::move(settingsFile)), m_time(time), m_watcher(time),
      m_retry(time.NewTimer(SourceTimer::Kind::SingleShot, Qt::VeryCoarseTimer)) {
    setObjectName(QStringLiteral("PortSession"));
    m_port.setObjectName(QStringLiteral("ComPort"));
    connect(&m_port, &TComPort::Failed, this, &TPortSession::portFailed);
    connect(&m_watcher, &TPortWatcher::Returned, this, &TPortSession::tryAgain);
    connect(m_retry.get(), &SourceTimer::Timeout, this, &TPortSession::tryAgain);
}

void TPortSession::LoadSettings() {
    TComPortSettings settings = m_settings;
    try {
        LoadComPortSettings(settings, m_settingsFile);
    } catch (const EComPort&) {
        setNotOpen(TState::Closed, TPortAwait::Nothing);
        throw;
    }
    m_settings = settings;
}

TComPortSettings TPortSession::SettingsToOffer(const QList<TPortEntry>& systemPorts) const {
    TComPortSettings offer = m_settings;
    if (!systemPorts.isEmpty() && !QFileInfo::exists(m_settingsFile))
        offer.Port = systemPorts.first().Name;
    return offer;
}

void TPortSession::Apply(const TComPortSettings& chosen) {
    try {
        StoreComPortSettings(chosen, m_settingsFile);
    } catch (const EComPort& refusal) {
        emit StoreRefused(m_settingsFile, refusal.Message());
        // Stops before the port or the settings are touched: an open port stays open with the
        // settings it has; a port that was not open is not waited for.
        if (m_state != TState::Open) {
            stopWaiting();
            setNotOpen(TState::Closed, TPortAwait::Nothing);
        }
        throw;
    }
    const QString before = portName();
    const bool wasOpen = m_port.Connected();
    m_settings = chosen;
    stopWaiting();
    m_reopenedLost = {};
    m_port.Close();
    if (wasOpen)
        emit NoLongerOpen(before);
    const QString name = chosen.Port;
    try {
        openPort();
    } catch (const EComPort& failure) {
        const TPortCause cause = failure.Cause();
        firstTold(cause);
        if (maySettle(cause) && !PortAccess::NamesPseudoTerminal(name)) {
            const TPortDevice device = PortAccess::Resolve(name);
            if (device.Exists()) {
                noteRefusal(device);
                retryLater();
            }
            waitFor(awaitingFor(cause), device);
        } else {
            setNotOpen(TState::Closed, TPortAwait::Nothing);
        }
        emit OpenFailed(name, failure.Message(), cause);
        return;
    }
    setOpen();
    emit Opened(name);
}

void TPortSession::Open() {
    if (m_port.Connected())
        return;
    openPort();
    stopWaiting();
    m_reopenedLost = {};
    setOpen();
}

void TPortSession::Close() {
    stopWaiting();
    m_reopenedLost = {};
    m_port.Close();
    m_state = TState::Closed;
    // Whatever comes next is told afresh.
    m_notOpenSent = false;
}

void TPortSession::openPort() {
    m_port.SetSettings(m_settings);
    m_port.Open();
}

void TPortSession::portFailed(const QString& message) {
    const QString name = portName();
    // A pseudo-terminal named as such never comes back: the next one under its number is
    // another program's.
    const bool waits = !PortAccess::NamesPseudoTerminal(name);
    const TPortDevice device = m_port.OpenedDevice();
    const bool again = lostAgainSoon(device);
    // Whatever runs on the port ends before anything else is told (a box holds the loop).
    emit NoLongerOpen(name);
    stopWaiting();
    m_lost = device;
    if (!waits) {
        setNotOpen(TState::Closed, TPortAwait::Nothing);
    } else {
        waitFor(TPortAwait::Device, m_lost);
        // The watcher does not report the lost device while it stays as it was. An unplugged
        // one is gone by the time this fires; one that hung up (a modem's carrier drop) is still
        // there and opens again. One that fails again at once is tried at the slower pace.
        m_retry->Start(again ? kLastingRetryMs : kSettlingRetryMs);
    }
    if (!again)
        emit Lost(name, message + QLatin1Char('\n') + lossExplanation(name, waits));
}

bool TPortSession::lostAgainSoon(const TPortDevice& device) const {
    return m_reopenedLostAt != kNever && device == m_reopenedLost &&
           m_time.NowMs() - m_reopenedLostAt < kSettleMs;
}

void TPortSession::tryAgain() {
    if (m_state != TState::Waiting)
        return;
    m_retry->Stop();
    const QString name = portName();
    const TPortDevice device = PortAccess::Resolve(name);
    if (!device.Exists()) {
        waitFor(TPortAwait::Device, m_lost);
        return;
    }
    try {
        openPort();
    } catch (const EComPort& failure) {
        refusedWhileWaiting(failure, device);
        return;
    }
    const bool fromLostNode = sameNode(device, m_lost);
    stopWaiting();
    if (fromLostNode) {
        m_reopenedLost = m_port.OpenedDevice();
        m_reopenedLostAt = m_time.NowMs();
    } else {
        m_reopenedLost = {};
    }
    setOpen();
    emit Reopened(name);
}

void TPortSession::refusedWhileWaiting(const EComPort& failure, const TPortDevice& device) {
    const TPortCause cause = failure.Cause();
    if (cause == TPortCause::Missing) {
        // Gone again between the look and the open.
        waitFor(TPortAwait::Device, m_lost);
        return;
    }
    noteRefusal(device);
    const bool settling = m_time.NowMs() - m_refusedSince < kSettleMs;
    retryLater();
    waitFor(awaitingFor(cause), device);
    if (!settling && firstTold(cause))
        emit OpenFailed(portName(), failure.Message(), cause);
}

void TPortSession::waitFor(TPortAwait awaiting, const TPortDevice& known) {
    // The name is looked at when its folder or the device's changes, and once a second; a
    // device that is there is tried again by the retry timer, or at once when it changes.
    m_watcher.Watch(portName(), known);
    setNotOpen(TState::Waiting, awaiting);
}

void TPortSession::retryLater() {
    const bool settling = m_refusedSince != kNever && m_time.NowMs() - m_refusedSince < kSettleMs;
    m_retry->Start(settling ? kSettlingRetryMs : kLastingRetryMs);
}

void TPortSession::noteRefusal(const TPortDevice& device) {
    // A device new under the name, or changed (given a group, another mode): it may settle for
    // a few seconds from now.
    if (!(device == m_refused)) {
        m_refused = device;
        m_refusedSince = m_time.NowMs();
    }
}

void TPortSession::setOpen() {
    m_state = TState::Open;
    // The next loss or failure says NotOpen again, whatever it said before.
    m_notOpenSent = false;
}

void TPortSession::setNotOpen(TState state, TPortAwait awaiting) {
    const QString name = portName();
    // Against what was said last, not the state now: stopping a wait has already cleared that.
    const bool changed = !m_notOpenSent || state != m_state || awaiting != m_notOpenAwaiting ||
                         name != m_notOpenPort;
    m_state = state;
    m_awaiting = awaiting;
    if (!changed)
        return;
    m_notOpenSent = true;
    m_notOpenPort = name;
    m_notOpenAwaiting = awaiting;
    emit NotOpen(name, awaiting);
}

void TPortSession::stopWaiting() {
    m_watcher.Stop();
    m_retry->Stop();
    if (m_state == TState::Waiting)
        m_state = TState::Closed;
    m_awaiting = TPortAwait::Nothing;
    m_told = 0;
    m_lost = {};
    m_refused = {};
    m_refusedSince = kNever;
}

bool TPortSession::firstTold(TPortCause cause) {
    const unsigned bit = 1u << unsigned(cause);
    const bool first = (m_told & bit) == 0;
    m_told |= bit;
    return first;
}
