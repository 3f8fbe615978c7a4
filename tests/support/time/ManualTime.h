#pragma once

#include "platform/common/TimeSource.h"

#include <memory>

// A clock that a test turns: time stands still until Advance moves it on, and the timers on it
// fire in the order they fall due, each at its own moment, as real ones would. What a timer's
// handler starts fires too if it falls due within the same advance. Timers and the clock may end
// in any order.
class ManualTime : public TimeSource {
public:
    ManualTime();
    ~ManualTime() override;
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    qint64 NowMs() const override;
    std::unique_ptr<SourceTimer> NewTimer(SourceTimer::Kind kind, Qt::TimerType type) override;

    // Moves the clock on by ms, firing every timer that falls due on the way.
    void Advance(qint64 ms);
    // The timers running now.
    int Running() const;

    struct Clock; // the time and the timers, shared with the timers

private:
    std::shared_ptr<Clock> m_clock;
};
