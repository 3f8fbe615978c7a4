#pragma once

#include "platform/common/SourceTimer.h"

#include <QtGlobal>

#include <memory>

// Where the program's timed parts take their time from: milliseconds on a clock that never goes
// back, and timers on that clock. The program runs on the real one; a test passes a clock of its
// own and turns it, instead of waiting.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    virtual qint64 NowMs() const = 0;
    // A stopped timer on this clock. On the real clock the type is Qt's: precise to the
    // millisecond, coarse to 5%, very coarse to the second (several waits share one wake-up).
    virtual std::unique_ptr<SourceTimer> NewTimer(SourceTimer::Kind kind, Qt::TimerType type) = 0;

    // The real clock (QElapsedTimer) and timers (QTimer), one for the whole program.
    static TimeSource& Real();
};
