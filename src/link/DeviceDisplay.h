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
};
