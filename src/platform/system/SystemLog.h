#pragma once

#include "platform/system/LogSink.h"

#include <QString>

#include <memory>

// The program's one system log: lines go through a LogWriter to the sink that the program chose
// at start (the syslog sink) or that a test installed. Without a sink the lines go nowhere.
namespace SystemLog {

// Escapes and bounds the text (LogText::Line) and queues it; never waits for the sink.
void Write(LogLevel level, const QString& text);

// Lines go to this sink from now on, through a writer thread of its own; an empty pointer drops
// them. The previous sink gets what was queued for it first (waiting at most
// LogWriter::kExitWaitMs).
void SetSink(std::shared_ptr<LogSink> sink);

// Waits at most timeoutMs until the lines written so far have reached the sink; true when they
// have (also when there is no sink).
bool Flush(int timeoutMs);

} // namespace SystemLog
