#pragma once

#include "ManualTime.h"

// The clock a test runs the product on: turned (the default), where time passes only when the
// test says so and at once, or real, for the rows that show the behaviour on the real timers.
class TestClock {
public:
    enum class Kind { Turned, Real };
    explicit TestClock(Kind kind = Kind::Turned) : m_kind(kind) {}

    // What the product is given.
    TimeSource& Source();
    bool Turned() const { return m_kind == Kind::Turned; }
    // Lets ms pass: turned, at once, firing the timers due meanwhile; real, by running the event
    // loop for that long.
    void Pass(int ms);
    ManualTime& Manual() { return m_manual; }

private:
    Kind m_kind;
    ManualTime m_manual;
};
