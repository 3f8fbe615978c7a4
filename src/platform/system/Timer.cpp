/*
 * Forwards a repeating precise source timer's Timeout as Timer, and restarts it on each real
 * change of the enabled state or the interval.
 */
#include "platform/system/Timer.h"

TTimer::TTimer(TimeSource& time, QObject* parent)
    : QObject(parent), m_timer(time.NewTimer(SourceTimer::Kind::Repeating, Qt::PreciseTimer)) {
    connect(m_timer.get(), &SourceTimer::Timeout, this, &TTimer::Timer);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    startFreshPeriod();
}

void TTimer::SetInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    startFreshPeriod();
}

void TTimer::startFreshPeriod() {
    m_timer->Stop();
    // An interval of zero or less leaves the timer stopped, even when it is enabled.
    if (m_enabled && m_interval > 0)
        m_timer->Start(m_interval);
}
