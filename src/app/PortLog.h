#pragma once

#include "EventLog.h"
#include "platform/common/BurstPace.h"

#include <QObject>
#include <QString>

// The port's life in the system log: one line per event while they come at most one a second;
// faster ones (a loose cable that drops and comes back) are summed into one line a second
// ("Port "X": N events in the last second (...), last: ..."), so that the log stays readable.
class PortLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1000;

    explicit PortLog(int periodMs = kPeriodMs, QObject* parent = nullptr);
    // Writes the events counted and not yet written.
    ~PortLog() override;

    // The port session's events, taken as its signals give them. The first event after a quiet
    // period is written at once; the ones after it within the period are counted, and the
    // period's end writes them.
    void Opened(const QString& port);
    void OpenAgain(const QString& port);
    void Lost(const QString& port, const QString& message);
    void OpenFailed(const QString& port, const QString& message);

    // The period's end: writes what was counted in it (one event as itself, more as their sum)
    // and opens the next period; after a period without events, the next is written at once.
    void EndPeriod();
    // No period runs: the next event is written at once.
    bool Quiet() const { return m_pace.Quiet(); }

private:
    void record(TPortEvent event, const QString& port, const QString& cause);
    void writeCounted();

    BurstPace m_pace;
    EventLog::PortEventCounts m_counts{};
    int m_counted = 0;
    // The port of the events counted, and the last of them as it came.
    QString m_port;
    TPortEvent m_last = TPortEvent::Opened;
    QString m_lastCause;
};
