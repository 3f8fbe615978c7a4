/*
 * Stands in for the device display in tests, turning each call into one text in ops with a prefix
 * naming the operation, so a test can compare the whole sequence at once.
 */
#pragma once

#include "link/DeviceDisplay.h"

#include <QStringList>

// Records the display operations in the order they happen, e.g. "page:sensor", "sensor:<text>".
class RecordingDisplay : public DeviceDisplay {
public:
    void ShowReleStatus(const QString& text) override { ops << "rele:" + text; }
    void ShowSensorStatus(const QString& text) override { ops << "sensor:" + text; }
    void ShowLedTemperature(const QString& text) override { ops << "led:" + text; }
    void ShowRelePage() override { ops << "page:rele"; }
    void ShowSensorPage() override { ops << "page:sensor"; }
    // For example, 1000 Hz for 200 ms is recorded as "beep:1000/200".
    void Beep(int frequencyHz, int durationMs) override {
        ops << QStringLiteral("beep:%1/%2").arg(frequencyHz).arg(durationMs);
    }
    QStringList ops;
};
