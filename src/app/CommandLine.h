#pragma once

#include <QString>

// What the command line asks before any window exists: the usage, the version, or the program
// itself, with or without desktop notifications. Qt's own options (-style, -platform, ...) are
// left to Qt; every other argument is ignored.
namespace CommandLine {

enum class Request { Run, Help, Version };

// "--help" or "-h" asks for the usage, "--version" for the version; the usage wins when both are
// given. Nothing after "--" counts.
Request Read(int argc, const char* const* argv);

// Alarms are told on the desktop unless "--no-notifications" is given. Nothing after "--"
// counts.
bool Notifications(int argc, const char* const* argv);

// The program's version, as its build names it.
QString Version();
// The usage, for a terminal: what the program is, its files, its log, the simulator.
QString Usage();

} // namespace CommandLine
