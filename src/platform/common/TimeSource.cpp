/*
 * Provides the real clock: one shared RealTime reads a monotonic QElapsedTimer and makes RealTimer
 * objects, each wrapping a QTimer and passing its timeout on as Timeout.
 */
#include "platform/common/TimeSource.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class RealTimer final : public SourceTimer {
public:
    RealTimer(Kind kind, Qt::TimerType type) {
        m_timer.setSingleShot(kind == Kind::SingleShot);
        m_timer.setTimerType(type);
        connect(&m_timer, &QTimer::timeout, this, &SourceTimer::Timeout);
    }
    void Start(int ms) override { m_timer.start(ms); }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class RealTime final : public TimeSource {
public:
    RealTime() { m_uptime.start(); }
    // Milliseconds since the first call to Real, because the static object is built and started
    // then.
    qint64 NowMs() const override { return m_uptime.elapsed(); }
    std::unique_ptr<SourceTimer> NewTimer(SourceTimer::Kind kind, Qt::TimerType type) override {
        return std::make_unique<RealTimer>(kind, type);
    }

private:
    QElapsedTimer m_uptime;
};

} // namespace

TimeSource& TimeSource::Real() {
    static RealTime real;
    return real;
}
