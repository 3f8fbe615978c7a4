#include "EventLog.h"

#include "platform/system/LogText.h"
#include "platform/system/SystemLog.h"

#include <csignal>

namespace {

using LogText::Quoted;

QString signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

} // namespace

namespace EventLog {

void Started(const QString& version, const QString& workingFolder) {
    SystemLog::Write(LogLevel::Info, QStringLiteral("Started, version %1, working folder %2")
                                         .arg(version, Quoted(workingFolder)));
}

void PortOpened(const QString& port) {
    SystemLog::Write(LogLevel::Info, QStringLiteral("Port %1 opened").arg(Quoted(port)));
}

void PortLost(const QString& port, const QString& cause) {
    SystemLog::Write(LogLevel::Error,
                     QStringLiteral("Port %1 lost: %2").arg(Quoted(port), LogText::Joined(cause)));
}

void PortOpenAgain(const QString& port) {
    SystemLog::Write(LogLevel::Notice, QStringLiteral("Port %1 open again").arg(Quoted(port)));
}

void PortOpenFailed(const QString& port, const QString& cause) {
    SystemLog::Write(
        LogLevel::Error,
        QStringLiteral("Port %1 failed to open: %2").arg(Quoted(port), LogText::Joined(cause)));
}

void SaveRefused(const QString& file, const QString& reason) {
    SystemLog::Write(
        LogLevel::Error,
        QStringLiteral("Settings not saved to %1: %2").arg(Quoted(file), LogText::Joined(reason)));
}

void EndedBySignal(int signalNumber) {
    SystemLog::Write(
        LogLevel::Info,
        QStringLiteral("Ended by %1 (%2)").arg(signalName(signalNumber)).arg(signalNumber));
}

} // namespace EventLog
