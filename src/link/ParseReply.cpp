#include "ParseReply.h"

#include "Frames.h"

namespace {

// 1-based position, like the devices' documentation; beyond the end gives less or nothing.
QString chars(const QString& line, qsizetype first, qsizetype count) {
    return line.mid(first - 1, count);
}

} // namespace

void ParseReply(const QString& line, QString& lastCommand, const DeviceTable& devices,
                DeviceDisplay& display) {
    const QString temperature = chars(line, 5, 3);

    if (line.contains(QLatin1String("SENSOR"))) {
        display.Beep(1000, 100);
        display.ShowSensorPage();
        display.ShowSensorStatus(QStringLiteral("Сработал датчик ") + chars(line, 7, 1) +
                                 QStringLiteral(" платы №") + chars(line, 8, 1));
        lastCommand.clear();
    } else if (lastCommand == BuildFrame(devices.AdrRele, QStringLiteral("GetC"))) {
        display.ShowRelePage();
        display.ShowReleStatus(QStringLiteral("Тепература платы реле: ") + temperature +
                               QLatin1Char('C'));
        lastCommand.clear();
    } else if (lastCommand == BuildFrame(devices.AdrLed, QStringLiteral("GetC"))) {
        display.ShowLedTemperature(temperature + QLatin1Char('C'));
        lastCommand.clear();
    } else if (lastCommand == BuildFrame(devices.AdrRele, QStringLiteral("GetR"))) {
        display.ShowRelePage();
        if (line.contains(QLatin1String("LEDON")))
            display.ShowReleStatus(QStringLiteral("Состояние реле ВКЛЮЧЕНО "));
        if (line.contains(QLatin1String("LEDOFF")))
            display.ShowReleStatus(QStringLiteral("Состояние реле ВЫКЛЮЧЕНО "));
        lastCommand.clear();
    } else if (lastCommand == BuildFrame(devices.AdrSensor, QStringLiteral("GetR"))) {
        display.ShowSensorPage();
        if (line.contains(QLatin1String("LEDON")))
            display.ShowSensorStatus(QStringLiteral("Состояние светодиода ВКЛЮЧЕНО "));
        if (line.contains(QLatin1String("LEDOFF")))
            display.ShowSensorStatus(QStringLiteral("Состояние светодиода ВЫКЛЮЧЕНО "));
        lastCommand.clear();
    } else if (lastCommand == BuildFrame(devices.AdrSensor, QStringLiteral("GetC"))) {
        display.ShowSensorPage();
        display.ShowSensorStatus(QStringLiteral("Тепература платы датчика: ") + temperature +
                                 QLatin1Char('C'));
        lastCommand.clear();
    }
}
