#pragma once

#include "DeviceTable.h"

#include <QString>

// An alarm line as the sensor board raised it: the sensor and board numbers as the label shows
// them, with the sensor board's name and address in the device table at that moment. Kept as its
// strings and put into words only where it is told, so that an alarm waiting to be told costs a
// few shared strings.
struct SensorAlarm {
    QString sensorNumber;
    QString boardNumber;
    QString boardName;
    QString boardAddress;

    static SensorAlarm Of(const QString& sensorNumber, const QString& boardNumber,
                          const DeviceTable& devices) {
        return {sensorNumber, boardNumber, devices.NameSensor, devices.AdrSensor};
    }
};
