#pragma once

#include "platform/system/LogSink.h"

#include <QByteArray>

#include <cstddef>
#include <memory>

// Hands finished lines to a sink on a thread of its own, so that whoever logs never waits for
// the system log: a missing or full log socket holds up only that thread. The queue is bounded;
// a line that finds it full is dropped and counted, and the count is written where the lines
// went missing once the sink takes lines again.
class LogWriter {
public:
    static constexpr std::size_t kCapacity = 256;
    // How long the end of the program waits for the lines still queued.
    static constexpr int kExitWaitMs = 1000;

    explicit LogWriter(std::shared_ptr<LogSink> sink, std::size_t capacity = kCapacity);
    // Waits at most kExitWaitMs for the queued lines; a sink that still blocks then is left to
    // the end of the process, with whatever it has not taken.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Never waits for the sink.
    void Post(LogLevel level, QByteArray line);
    // Waits at most timeoutMs until every line posted so far has reached the sink (or was
    // dropped); true when they all have.
    bool Flush(int timeoutMs);
    // Lines dropped so far because the queue was full.
    quint64 Dropped() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
