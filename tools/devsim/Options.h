#pragma once

#include "Devices.h"
#include "Wire.h"

#include <QString>
#include <QStringList>

namespace devsim {

// Everything the command line sets; the defaults are three well-behaved devices at 1, 2 and 3.
struct Options {
    Addresses addresses;
    quint64 seed = 0;
    bool seedGiven = false; // otherwise a random seed is drawn and logged
    int replyDelayMs = 0;
    int byteGapMs = 0;
    LineStyle style;
    int dropEvery = 0;
    qint64 floodBytesPerSecond = 0;
    bool floodNoAlarms = false;
    int alarmEveryMs = 0;
    bool quiet = false;
    QString linkPath;

    bool operator==(const Options& other) const;
};

// The outcome of reading the command line: options, a request for help or the version, or why it
// was refused.
struct ParsedOptions {
    Options options;
    bool help = false;
    bool version = false;
    QString error; // set when the command line is refused
};

// Reads the command line; arguments[0] is the program.
ParsedOptions parseOptions(const QStringList& arguments);

QString helpText();

} // namespace devsim
