#pragma once

#include "platform/common/Win1251.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// Test data as the files and the line carry it.

// The whole literal as bytes, NUL bytes included.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// Text as the settings files store it, in Windows-1251.
inline QByteArray win1251(const QString& text) {
    return Win1251::encode(text);
}

// Alarm lines in one piece: `count` of them, the last one from sensor 3 of board 4.
inline QByteArray alarmBurst(int count) {
    return QByteArray("!SENSOR12\r").repeated(count - 1) + "!SENSOR34\r";
}
