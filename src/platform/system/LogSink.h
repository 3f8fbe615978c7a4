#pragma once

#include <QByteArray>

// How grave an event is, in the system log's own terms.
enum class LogLevel { Error, Warning, Notice, Info };

// Where finished log lines go: the system log, or a test's collector. Called only from the log's
// own thread, one line at a time; it may block (a missing or full log socket) without holding
// anyone else up.
class LogSink {
public:
    virtual ~LogSink() = default;
    // One line: UTF-8, no control characters, bounded in length.
    virtual void Write(LogLevel level, const QByteArray& line) = 0;
};
