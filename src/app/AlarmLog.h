#pragma once

#include "link/SensorAlarm.h"
#include "platform/common/BurstPace.h"

#include <QObject>
#include <QString>

// Alarms in the system log: one line each while they come at most one a second; faster ones are
// summed into one line a second ("N alarms in the last second, last: ..."), so that a flood of
// alarm lines cannot fill the log.
class AlarmLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1000;

    explicit AlarmLog(int periodMs = kPeriodMs, QObject* parent = nullptr);
    // Writes the alarms counted and not yet written.
    ~AlarmLog() override;

    // The first alarm after a quiet period is written at once; the ones after it within the
    // period are counted, and the period's end writes them.
    void Record(const QString& sensorNumber, const QString& boardNumber,
                const DeviceTable& devices);
    // The period's end: writes what was counted in it (one alarm as itself, more as their sum)
    // and opens the next period; after a period without alarms, the next alarm is written at once.
    void EndPeriod();

private:
    static QString details(const SensorAlarm& alarm);
    // The alarms counted: one as itself, more as their sum.
    void writeCounted();

    BurstPace m_pace;
    int m_counted = 0;
    SensorAlarm m_last;
};
