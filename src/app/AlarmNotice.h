#pragma once

#include "link/SensorAlarm.h"
#include "platform/common/BurstPace.h"
#include "platform/desktop/DesktopNotification.h"

#include <QObject>
#include <QString>

// Alarms told on the desktop while the operator is not looking at the window: one notification,
// in the window's language, that names the sensor and the sensor board. Alarms within a period
// update it once at the period's end with the latest alarm and how many came, as the system log
// sums them. Activating it asks for the window.
class AlarmNotice : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1000;
    // Characters of a stored name or address that the notification shows; the rest is cut off,
    // with a mark.
    static constexpr qsizetype kMaxFieldChars = 64;

    explicit AlarmNotice(int periodMs = kPeriodMs,
                         int callTimeoutMs = DesktopNotification::kCallTimeoutMs,
                         QObject* parent = nullptr);

    // An alarm, after the window has shown it: the sensor and board numbers as the label shows
    // them, the sensor board's name and address from the device table. While the window is in
    // front the operator sees it there: nothing is sent, and the count starts again.
    void Raise(const QString& sensorNumber, const QString& boardNumber, const DeviceTable& devices,
               bool windowInFront);
    // The period's end: shows what came in it, and opens the next; after a period without
    // alarms, the next alarm is shown at once.
    void EndPeriod();

    // The notification's texts.
    static QString Title(const QString& sensorNumber, const QString& boardNumber);
    static QString Body(const QString& boardName, const QString& boardAddress, int count);

signals:
    // The operator activated the notification: back to the window, at the alarm.
    void Activated();

private:
    void show();
    void forget();

    DesktopNotification m_notification;
    BurstPace m_pace;
    int m_count = 0; // alarms since the operator last looked
    SensorAlarm m_last;
};
