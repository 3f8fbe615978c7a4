/*
 * Port events reach the log through record: when the pace says to tell now, the event is written
 * at once; otherwise it is counted by kind for one port until writeCounted flushes it.
 * writeCounted is handed to the pace, and is also called on a change of port and by the
 * destructor.
 */
#include "PortLog.h"

PortLog::PortLog(int periodMs, QObject* parent)
    : QObject(parent), m_pace(periodMs, [this] { writeCounted(); }) {}

PortLog::~PortLog() {
    writeCounted();
}

void PortLog::Opened(const QString& port) {
    record(TPortEvent::Opened, port, {});
}

void PortLog::OpenAgain(const QString& port) {
    record(TPortEvent::OpenAgain, port, {});
}

void PortLog::Lost(const QString& port, const QString& message) {
    record(TPortEvent::Lost, port, message);
}

void PortLog::OpenFailed(const QString& port, const QString& message) {
    record(TPortEvent::OpenFailed, port, message);
}

void PortLog::record(TPortEvent event, const QString& port, const QString& cause) {
    if (m_pace.TellNow()) {
        EventLog::PortEvent(event, port, cause);
        return;
    }
    // A line sums the events of one port: those of a port chosen before go first.
    if (m_counted > 0 && port != m_port)
        writeCounted();
    // The event's value indexes its count; two Lost then one OpenAgain give m_counted 3 and one
    // summed line whose last is OpenAgain.
    ++m_counts[std::size_t(event)];
    ++m_counted;
    m_port = port;
    m_last = event;
    m_lastCause = cause;
}

void PortLog::EndPeriod() {
    m_pace.EndPeriod();
}

void PortLog::writeCounted() {
    if (m_counted == 1)
        EventLog::PortEvent(m_last, m_port, m_lastCause);
    else if (m_counted > 1)
        EventLog::PortEvents(m_port, m_counts, m_last, m_lastCause);
    // m_last is left as it is: it is read only while m_counted is above zero, and record sets it
    // first.
    m_counts = {};
    m_counted = 0;
    m_port.clear();
    m_lastCause.clear();
}
