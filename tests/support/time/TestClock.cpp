/*
 * Hands the product the turned manual clock or the real one, and lets time pass on it.
 */
#include "TestClock.h"

#include <QTest>

TimeSource& TestClock::Source() {
    return Turned() ? static_cast<TimeSource&>(m_manual) : TimeSource::Real();
}

void TestClock::Pass(int ms) {
    if (Turned())
        m_manual.Advance(ms);
    else
        QTest::qWait(ms);
}
