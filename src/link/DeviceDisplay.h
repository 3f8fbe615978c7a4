#pragma once

#include <QString>

// What reply interpretation shows on the window: three status texts, two pages and a tone.
class DeviceDisplay {
public:
    virtual ~DeviceDisplay() = default;
    virtual void ShowReleStatus(const QString& text) = 0;     // lblDispRele
    virtual void ShowSensorStatus(const QString& text) = 0;   // lblDispSensor
    virtual void ShowLedTemperature(const QString& text) = 0; // lblTempLed
    virtual void ShowRelePage() = 0;                          // TabSheet1
    virtual void ShowSensorPage() = 0;                        // TabSheet2
    // Sounds the alarm tone; the window does not wait for it to end.
    virtual void Beep(int frequencyHz, int durationMs) = 0;
    // An alarm line came, after its tone, page and text: the sensor and board numbers as the
    // label shows them, for the record kept beside the window. Nothing to show.
    virtual void AlarmRaised(const QString& /*sensorNumber*/, const QString& /*boardNumber*/) {}
};
