/*
 * Builds each system-log line for the program's events and writes it with SystemLog::Write at a
 * level chosen per event. Every port event goes through PortEvent, which takes its level from
 * levelOf and its text from eventText, while PortEvents folds a burst of them into one line. Names
 * go in through LogText::Quoted and causes or reasons through LogText::Message.
 */
#include "EventLog.h"

#include "platform/system/LogText.h"
#include "platform/system/SystemLog.h"

#include <QStringList>

#include <algorithm>
#include <csignal>

namespace {

using LogText::Quoted;

// SIGHUP is named only where the platform defines it; any other number reads "signal N".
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

// Lost and OpenFailed are errors and OpenAgain a notice; Opened, and any value outside the four,
// falls through to Info.
LogLevel levelOf(TPortEvent event) {
    switch (event) {
    case TPortEvent::Lost:
    case TPortEvent::OpenFailed:
        return LogLevel::Error;
    case TPortEvent::OpenAgain:
        return LogLevel::Notice;
    case TPortEvent::Opened:
        break;
    }
    return LogLevel::Info;
}

// As in levelOf, Opened and any unlisted value end at the return below the switch.
QString eventName(TPortEvent event) {
    switch (event) {
    case TPortEvent::Lost:
        return QStringLiteral("lost");
    case TPortEvent::OpenAgain:
        return QStringLiteral("open again");
    case TPortEvent::OpenFailed:
        return QStringLiteral("failed to open");
    case TPortEvent::Opened:
        break;
    }
    return QStringLiteral("opened");
}

// What happened, and why where the event has a cause: "lost: <cause>", "open again".
QString eventText(TPortEvent event, const QString& cause) {
    // Only these two events carry a cause; for the others a given cause is dropped.
    if (event == TPortEvent::Lost || event == TPortEvent::OpenFailed)
        return eventName(event) + QLatin1String(": ") + LogText::Message(cause);
    return eventName(event);
}

} // namespace

namespace EventLog {

void Started(const QString& version, const QString& workingFolder) {
    SystemLog::Write(LogLevel::Info, QStringLiteral("Started, version %1, working folder %2")
                                         .arg(version, Quoted(workingFolder)));
}

void PortOpened(const QString& port) {
    PortEvent(TPortEvent::Opened, port, {});
}

void PortLost(const QString& port, const QString& cause) {
    PortEvent(TPortEvent::Lost, port, cause);
}

void PortOpenAgain(const QString& port) {
    PortEvent(TPortEvent::OpenAgain, port, {});
}

void PortOpenFailed(const QString& port, const QString& cause) {
    PortEvent(TPortEvent::OpenFailed, port, cause);
}

void PortEvent(TPortEvent event, const QString& port, const QString& cause) {
    SystemLog::Write(levelOf(event),
                     QStringLiteral("Port %1 %2").arg(Quoted(port), eventText(event, cause)));
}

void PortEvents(const QString& port, const PortEventCounts& counts, TPortEvent last,
                const QString& lastCause) {
    int total = 0;
    LogLevel level = LogLevel::Info;
    QStringList kinds;
    // The counts are indexed in TPortEvent's order, so an index casts straight back to its event.
    // Example: counts {2, 0, 1, 3} give total 6, kinds "2 lost, 1 failed to open, 3 opened", and
    // level Error.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // A kind that did not happen adds nothing to the total, the level or the list.
        if (counts[i] == 0)
            continue;
        const auto event = static_cast<TPortEvent>(i);
        total += counts[i];
        // The gravest level compares lowest, so the minimum over the kinds seen is the line's
        // level, starting from Info.
        level = std::min(level, levelOf(event));
        kinds << QStringLiteral("%1 %2").arg(QString::number(counts[i]), eventName(event));
    }
    SystemLog::Write(level, QStringLiteral("Port %1: %2 events in the last second (%3), last: %4")
                                .arg(Quoted(port), QString::number(total),
                                     kinds.join(QLatin1String(", ")), eventText(last, lastCause)));
}

void SaveRefused(const QString& file, const QString& reason) {
    SystemLog::Write(
        LogLevel::Error,
        QStringLiteral("Settings not saved to %1: %2").arg(Quoted(file), LogText::Message(reason)));
}

// An unnamed signal reads twice, as "Ended by signal 42 (42)".
void EndedBySignal(int signalNumber) {
    SystemLog::Write(
        LogLevel::Info,
        QStringLiteral("Ended by %1 (%2)").arg(signalName(signalNumber)).arg(signalNumber));
}

} // namespace EventLog
