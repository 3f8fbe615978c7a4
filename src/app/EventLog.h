#pragma once

#include <QString>

// The program's events as lines of the system log: what happened, to which port, file or
// device, and why. Outside text (port names, file names, device names, reasons) goes in as
// quoted or escaped data.
namespace EventLog {

// Information: the program started, its version and working folder, where its files are.
void Started(const QString& version, const QString& workingFolder);

// The port's life: opened (information), lost while open (error), open again after a loss
// (notice), failed to open (error). Each takes the port's name and, where there is one, the
// operator's message as the cause.
void PortOpened(const QString& port);
void PortLost(const QString& port, const QString& cause);
void PortOpenAgain(const QString& port);
void PortOpenFailed(const QString& port, const QString& cause);

// Error: a settings file was not written; the reason is the message the operator saw.
void SaveRefused(const QString& file, const QString& reason);

// Information: the program ends on SIGTERM, SIGINT or SIGHUP.
void EndedBySignal(int signalNumber);

} // namespace EventLog
