/*
 * Writes sensor alarms to the system log at a bounded pace. Record writes an alarm at once when
 * the pace allows; otherwise it counts the alarm and keeps only the latest one. The pace's period
 * end calls writeCounted, which writes what was counted, and EndPeriod (also run by the
 * destructor) drives that end.
 */
#include "AlarmLog.h"

#include "link/DeviceTable.h"
#include "platform/system/LogText.h"
#include "platform/system/SystemLog.h"

AlarmLog::AlarmLog(int periodMs, QObject* parent)
    : QObject(parent), m_pace(periodMs, [this] { writeCounted(); }) {}

AlarmLog::~AlarmLog() {
    EndPeriod();
}

// The sensor and board numbers as the label shows them, and the sensor board's name and address
// from the device table: all of it outside text.
QString AlarmLog::details(const SensorAlarm& alarm) {
    using LogText::Quoted;
    return QStringLiteral("sensor %1, board %2 (sensor board %3, address %4)")
        .arg(Quoted(alarm.sensorNumber), Quoted(alarm.boardNumber), Quoted(alarm.boardName),
             Quoted(alarm.boardAddress));
}

void AlarmLog::Record(const QString& sensorNumber, const QString& boardNumber,
                      const DeviceTable& devices) {
    SensorAlarm alarm = SensorAlarm::Of(sensorNumber, boardNumber, devices);
    if (m_pace.TellNow()) {
        SystemLog::Write(LogLevel::Warning, QStringLiteral("Alarm: ") + details(alarm));
        return;
    }
    ++m_counted;
    // Only the latest counted alarm's details are kept; those of earlier ones in the period are
    // dropped and survive only in the count.
    m_last = std::move(alarm);
}

void AlarmLog::EndPeriod() {
    m_pace.EndPeriod();
}

void AlarmLog::writeCounted() {
    // A single counted alarm is written in the same form as an immediate one; three give "3 alarms
    // in the last second, last: ...".
    if (m_counted == 1)
        SystemLog::Write(LogLevel::Warning, QStringLiteral("Alarm: ") + details(m_last));
    else
        SystemLog::Write(LogLevel::Warning, QStringLiteral("%1 alarms in the last second, last: %2")
                                                .arg(QString::number(m_counted), details(m_last)));
    m_counted = 0;
    // The reset keeps this period's count and details out of the next period's line.
    m_last = {};
}
