#include "AlarmLog.h"

#include "link/DeviceTable.h"
#include "platform/system/LogText.h"
#include "platform/system/SystemLog.h"

namespace {

// The sensor and board numbers as the label shows them, and the sensor board's name and address
// from the device table: all of it outside text.
QString details(const QString& sensorNumber, const QString& boardNumber,
                const DeviceTable& devices) {
    using LogText::Quoted;
    return QStringLiteral("sensor %1, board %2 (sensor board %3, address %4)")
        .arg(Quoted(sensorNumber), Quoted(boardNumber), Quoted(devices.NameSensor),
             Quoted(devices.AdrSensor));
}

} // namespace

AlarmLog::AlarmLog(int periodMs, QObject* parent) : QObject(parent) {
    m_period.setInterval(periodMs);
    connect(&m_period, &QTimer::timeout, this, &AlarmLog::EndPeriod);
}

AlarmLog::~AlarmLog() {
    EndPeriod();
}

void AlarmLog::Record(const QString& sensorNumber, const QString& boardNumber,
                      const DeviceTable& devices) {
    const QString text = details(sensorNumber, boardNumber, devices);
    if (!m_period.isActive()) {
        SystemLog::Write(LogLevel::Warning, QStringLiteral("Alarm: ") + text);
        m_period.start();
        return;
    }
    ++m_counted;
    m_last = text;
}

void AlarmLog::EndPeriod() {
    if (m_counted == 0) {
        m_period.stop();
        return;
    }
    if (m_counted == 1)
        SystemLog::Write(LogLevel::Warning, QStringLiteral("Alarm: ") + m_last);
    else
        SystemLog::Write(LogLevel::Warning, QStringLiteral("%1 alarms in the last second, last: %2")
                                                .arg(QString::number(m_counted), m_last));
    m_counted = 0;
    m_last.clear();
    m_period.start();
}
