#pragma once

#include "platform/common/TimeSource.h"

#include <QObject>

#include <memory>

// The window's tick timer: setting Enabled or Interval to the value it already has changes
// nothing; a real change starts a fresh full period. Millisecond-precise, so that a 98 ms
// interval is 98 ms. Runs on the clock it is given.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(TimeSource& time = TimeSource::Real(), QObject* parent = nullptr);

    bool Enabled() const { return m_enabled; }
    int Interval() const { return m_interval; }
    void SetEnabled(bool enabled);
    void SetInterval(int ms);

signals:
    void Timer(); // OnTimer

private:
    // Stops the timer and, when enabled, starts a fresh full period.
    void startFreshPeriod();

    const std::unique_ptr<SourceTimer> m_timer;
    bool m_enabled = false;
    int m_interval = 1000;
};
