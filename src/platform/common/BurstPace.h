#pragma once

#include <QTimer>

#include <functional>

// The pace at which a burst of events is told: the first after a quiet period at once; those that
// follow within a period are held and told together at its end, which starts the next period; a
// period in which nothing was held ends the burst, so that the next event is told at once again.
class BurstPace {
public:
    // tellHeld tells what was held, at a period's end.
    BurstPace(int periodMs, std::function<void()> tellHeld);
    BurstPace(const BurstPace&) = delete;
    BurstPace& operator=(const BurstPace&) = delete;

    // An event came: true when it is to be told now, which starts a period; false when it is held
    // for the period's end.
    bool TellNow();
    // The period's end, also when its owner ends it early: what was held is told and the next
    // period starts; without anything held, the burst ends.
    void EndPeriod();
    // Nothing is held any more: the owner has told or dropped it itself.
    void Drop() { m_held = false; }
    // No period runs: the next event is told at once.
    bool Quiet() const { return !m_period.isActive(); }

private:
    std::function<void()> m_tellHeld;
    QTimer m_period;
    bool m_held = false;
};
