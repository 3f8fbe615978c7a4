#pragma once

#include <QString>

// The three devices' display names and addresses, read anew at every send and every reply. The
// values here are those of the program's start, which hold until the device settings are loaded.
struct DeviceTable {
    QString NameRele;
    QString AdrRele = QStringLiteral("1");
    QString NameSensor;
    QString AdrSensor = QStringLiteral("2");
    QString NameLed;
    QString AdrLed = QStringLiteral("3");
};
