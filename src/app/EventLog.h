#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The port's events, in the order in which a merged line counts them.
enum class TPortEvent : std::uint8_t {
    Lost,       // lost while open (error)
    OpenAgain,  // open again after a loss (notice)
    OpenFailed, // failed to open (error)
    Opened,     // opened by the set-up (information)
};

// The program's events as lines of the system log: what happened, to which port, file or
// device, and why. Outside text (port names, file names, device names, reasons) goes in as
// quoted or escaped data.
namespace EventLog {

// Information: the program started, its version and working folder, where its files are.
void Started(const QString& version, const QString& workingFolder);

// The port's life: opened (information), lost while open (error), open again after a loss
// (notice), failed to open (error). Each takes the port's name and, where there is one, the
// operator's message as the cause, written after the event with its quotes and backslashes
// escaped, so that a name inside it cannot read as a field or an event of its own.
void PortOpened(const QString& port);
void PortLost(const QString& port, const QString& cause);
void PortOpenAgain(const QString& port);
void PortOpenFailed(const QString& port, const QString& cause);
// One of these by its kind; the cause is left out for an event that has none.
void PortEvent(TPortEvent event, const QString& port, const QString& cause);

// How many of each kind of port event, indexed by TPortEvent.
using PortEventCounts = std::array<int, 4>;
// Port events that came faster than they are written, as one line at the level of the gravest:
// "Port "X": N events in the last second (a lost, b open again, ...), last: <the last event>".
void PortEvents(const QString& port, const PortEventCounts& counts, TPortEvent last,
                const QString& lastCause);

// Error: a settings file was not written; the reason is the message the operator saw.
void SaveRefused(const QString& file, const QString& reason);

// Information: the program ends on SIGTERM, SIGINT or SIGHUP.
void EndedBySignal(int signalNumber);

} // namespace EventLog
