#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

// Converts between the program's Qt strings and the Windows-1251 bytes used on the serial line
// and in the settings files. A table of our own, so that Qt builds without ICU convert alike.
namespace Win1251 {

// One byte to its character; every byte has one.
QChar toChar(unsigned char byte);

// One character to its byte; a character with no Windows-1251 byte becomes '?'.
char toByte(QChar ch);

// Whether the text has a byte for every character, so that it is stored or sent as it is.
bool Holds(QChar ch);
bool Holds(QStringView text);

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);

} // namespace Win1251
