#pragma once

#include "platform/system/LogSink.h"

// The system log through syslog(3): identifier "velorin-panel" with the process id, facility
// user. On a systemd machine the journal takes these lines (journalctl -t velorin-panel).
class SyslogSink : public LogSink {
public:
    SyslogSink();
    ~SyslogSink() override;
    SyslogSink(const SyslogSink&) = delete;
    SyslogSink& operator=(const SyslogSink&) = delete;

    void Write(LogLevel level, const QByteArray& line) override;
};
