#pragma once

#include <QString>

// The command frame: "!" + command + "_" + address + "\r". Address and command go in unchanged.
QString BuildFrame(const QString& address, const QString& command);

// "Dac" and the level as exactly three digits; the level is the scroll bar's position, 0..254.
QString DacCommand(int level);
