/*
 * Works out what a received line means by trying an alarm line first, then the reply each pending
 * query would get; only the first match acts. The pending frame is matched against frames for the
 * device table's current addresses. A match empties it, so no later line is taken as the same
 * reply.
 */
#include "ParseReply.h"

namespace {

// 1-based position, like the devices' documentation; beyond the end gives less or nothing.
QString chars(const QString& line, qsizetype first, qsizetype count) {
    // Position 5 with count 3 is mid(4, 3), the fifth to seventh characters; a six-character line
    // gives only two.
    return line.mid(first - 1, count);
}

// Whether frame is exactly BuildFrame(address, command). Compared in place rather than built:
// every received line goes through up to five of these checks, and building each expected frame
// was most of the receive path's time.
bool isFrame(QStringView frame, QStringView address, QStringView command) {
    // For "GetC" and address "1", the frame "!GetC_1\r" has 4 + 1 + 3 = 8 characters; the size
    // test runs first, so the indexing after it stays in range.
    const qsizetype c = command.size();
    return frame.size() == c + address.size() + 3 && frame.front() == u'!' &&
           frame.sliced(1, c) == command && frame[c + 1] == u'_' &&
           frame.sliced(c + 2, address.size()) == address && frame.back() == u'\r';
}

} // namespace

void ParseReply(const QString& line, QString& lastCommand, const DeviceTable& devices,
                DeviceDisplay& display) {
    const QString temperature = chars(line, 5, 3);

    // An alarm wins over any pending query and also empties lastCommand, so a reply that comes
    // after it matches nothing.
    if (line.contains(QLatin1String("SENSOR"))) {
        const QString sensor = chars(line, 7, 1);
        const QString board = chars(line, 8, 1);
        display.Beep(1000, 100);
        display.ShowSensorPage();
        display.ShowSensorStatus(QStringLiteral("Сработал датчик ") + sensor +
                                 QStringLiteral(" платы №") + board);
        display.AlarmRaised(sensor, board);
        lastCommand.clear();
    } else if (isFrame(lastCommand, devices.AdrRele, u"GetC")) {
        display.ShowRelePage();
        display.ShowReleStatus(QStringLiteral("Тепература платы реле: ") + temperature +
                               QLatin1Char('C'));
        lastCommand.clear();
    } else if (isFrame(lastCommand, devices.AdrLed, u"GetC")) {
        display.ShowLedTemperature(temperature + QLatin1Char('C'));
        lastCommand.clear();
    } else if (isFrame(lastCommand, devices.AdrRele, u"GetR")) {
        display.ShowRelePage();
        // A line with neither word leaves the status text as it was, but the page still changes
        // and the query is still used up.
        if (line.contains(QLatin1String("LEDON")))
            display.ShowReleStatus(QStringLiteral("Состояние реле ВКЛЮЧЕНО "));
        if (line.contains(QLatin1String("LEDOFF")))
            display.ShowReleStatus(QStringLiteral("Состояние реле ВЫКЛЮЧЕНО "));
        lastCommand.clear();
    } else if (isFrame(lastCommand, devices.AdrSensor, u"GetR")) {
        display.ShowSensorPage();
        if (line.contains(QLatin1String("LEDON")))
            display.ShowSensorStatus(QStringLiteral("Состояние светодиода ВКЛЮЧЕНО "));
        if (line.contains(QLatin1String("LEDOFF")))
            display.ShowSensorStatus(QStringLiteral("Состояние светодиода ВЫКЛЮЧЕНО "));
        lastCommand.clear();
    } else if (isFrame(lastCommand, devices.AdrSensor, u"GetC")) {
        display.ShowSensorPage();
        display.ShowSensorStatus(QStringLiteral("Тепература платы датчика: ") + temperature +
                                 QLatin1Char('C'));
        lastCommand.clear();
    }
}
