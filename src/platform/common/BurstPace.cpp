/*
 * The first event starts a period on the timer and later events are held; each timeout calls
 * EndPeriod, which tells what was held and restarts the period.
 */
#include "platform/common/BurstPace.h"

BurstPace::BurstPace(int periodMs, std::function<void()> tellHeld)
    : m_tellHeld(std::move(tellHeld)) {
    m_period.setInterval(periodMs);
    QObject::connect(&m_period, &QTimer::timeout, &m_period, [this] { EndPeriod(); });
}

bool BurstPace::TellNow() {
    if (m_period.isActive()) {
        m_held = true;
        return false;
    }
    m_period.start();
    return true;
}

void BurstPace::EndPeriod() {
    // A period with nothing held stops the timer, so Quiet turns true.
    if (!m_held) {
        m_period.stop();
        return;
    }
    m_held = false;
    m_tellHeld();
    m_period.start();
}
