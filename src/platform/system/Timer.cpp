#include "platform/system/Timer.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::Timer);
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
    m_timer.stop();
    m_timer.setInterval(m_interval);
    if (m_enabled && m_interval > 0)
        m_timer.start();
}
