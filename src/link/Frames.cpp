/*
 * Builds the texts sent to the devices: the command frame, and the Dac command with its level.
 */
#include "Frames.h"

QString BuildFrame(const QString& address, const QString& command) {
    return QLatin1Char('!') + command + QLatin1Char('_') + address + QLatin1Char('\r');
}

QString DacCommand(int level) {
    QString word = QStringLiteral("Dac");
    // Hundreds, tens, then units: level 7 gives "Dac007", and level 254 gives "Dac254".
    word += QChar(u'0' + level / 100 % 10);
    word += QChar(u'0' + level / 10 % 10);
    word += QChar(u'0' + level % 10);
    return word;
}
