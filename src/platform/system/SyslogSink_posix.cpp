#include "platform/system/SyslogSink.h"

#include <syslog.h>

namespace {

int priorityOf(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return LOG_ERR;
    case LogLevel::Warning:
        return LOG_WARNING;
    case LogLevel::Notice:
        return LOG_NOTICE;
    case LogLevel::Info:
        break;
    }
    return LOG_INFO;
}

} // namespace

// openlog keeps the pointer: the identifier must outlive the sink, hence a literal. Without
// LOG_NDELAY it connects at the first line, so a missing socket costs nothing here.
SyslogSink::SyslogSink() {
    openlog("velorin-panel", LOG_PID, LOG_USER);
}

SyslogSink::~SyslogSink() {
    closelog();
}

void SyslogSink::Write(LogLevel level, const QByteArray& line) {
    syslog(priorityOf(level), "%s", line.constData());
}

