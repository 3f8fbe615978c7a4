#include "ManualTime.h"

#include <QList>

#include <algorithm>

namespace {

class ManualTimer;

} // namespace

struct ManualTime::Clock {
    // Far from 0, so that nothing can take 0 for "never".
    qint64 now = 1000000;
    // Ties fall due in the order they were started.
    quint64 started = 0;
    QList<ManualTimer*> timers;
};

namespace {

class ManualTimer final : public SourceTimer {
public:
    ManualTimer(std::shared_ptr<ManualTime::Clock> clock, Kind kind)
        : m_clock(std::move(clock)), m_kind(kind) {
        m_clock->timers.append(this);
    }
    ~ManualTimer() override { m_clock->timers.removeOne(this); }

    void Start(int ms) override {
        m_interval = std::max(ms, 0);
        m_due = m_clock->now + m_interval;
        m_order = ++m_clock->started;
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }

    qint64 Due() const { return m_due; }
    quint64 Order() const { return m_order; }
    // Takes the expiry: a single-shot timer stops, a repeating one starts its next period.
    void Expire() {
        if (m_kind == Kind::SingleShot) {
            m_active = false;
        } else {
            // A period of 0 still moves on, so that an advance always ends.
            m_due = m_clock->now + std::max(m_interval, 1);
            m_order = ++m_clock->started;
        }
    }

private:
    std::shared_ptr<ManualTime::Clock> m_clock;
    Kind m_kind;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_order = 0;
    bool m_active = false;
};

} // namespace

ManualTime::ManualTime() : m_clock(std::make_shared<Clock>()) {}

ManualTime::~ManualTime() = default;

qint64 ManualTime::NowMs() const {
    return m_clock->now;
}

std::unique_ptr<SourceTimer> ManualTime::NewTimer(SourceTimer::Kind kind, Qt::TimerType) {
    return std::make_unique<ManualTimer>(m_clock, kind);
}

void ManualTime::Advance(qint64 ms) {
    const qint64 end = m_clock->now + ms;
    for (;;) {
        ManualTimer* next = nullptr;
        for (ManualTimer* t : std::as_const(m_clock->timers)) {
            if (!t->IsActive() || t->Due() > end)
                continue;
            if (!next || t->Due() < next->Due() ||
                (t->Due() == next->Due() && t->Order() < next->Order()))
                next = t;
        }
        if (!next)
            break;
        m_clock->now = std::max(m_clock->now, next->Due());
        next->Expire();
        // The handler may stop, restart or end this timer and others.
        emit next->Timeout();
    }
    m_clock->now = end;
}

int ManualTime::Running() const {
    return int(std::count_if(m_clock->timers.begin(), m_clock->timers.end(),
                             [](const ManualTimer* t) { return t->IsActive(); }));
}
