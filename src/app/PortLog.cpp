#include "PortLog.h"

PortLog::PortLog(int periodMs, QObject* parent) : QObject(parent) {
    m_period.setInterval(periodMs);
    connect(&m_period, &QTimer::timeout, this, &PortLog::EndPeriod);
}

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
    if (!m_period.isActive()) {
        EventLog::PortEvent(event, port, cause);
        m_period.start();
        return;
    }
    // A line sums the events of one port: those of a port chosen before go first.
    if (m_counted > 0 && port != m_port)
        writeCounted();
    ++m_counts[std::size_t(event)];
    ++m_counted;
    m_port = port;
    m_last = event;
    m_lastCause = cause;
}

void PortLog::EndPeriod() {
    if (m_counted == 0) {
        m_period.stop();
        return;
    }
    writeCounted();
    m_period.start();
}

void PortLog::writeCounted() {
    if (m_counted == 1)
        EventLog::PortEvent(m_last, m_port, m_lastCause);
    else if (m_counted > 1)
        EventLog::PortEvents(m_port, m_counts, m_last, m_lastCause);
    m_counts = {};
    m_counted = 0;
    m_port.clear();
    m_lastCause.clear();
}
