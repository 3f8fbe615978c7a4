#include "platform/system/LogWriter.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Entry {
    LogLevel level;
    QByteArray line;
    quint64 droppedAfter = 0; // lines that found the queue full right after this one
};

QByteArray dropReport(quint64 count) {
    return QByteArray::number(count) +
           " log lines dropped: the system log did not take them in time";
}

} // namespace

// Shared with the thread, which may outlive the writer when the sink never returns.
struct LogWriter::State {
    std::shared_ptr<LogSink> sink;
    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake; // a line was posted, or the writer ends
    std::condition_variable done; // a line was written, or the thread ended
    std::deque<Entry> queue;
    quint64 posted = 0;  // lines queued or dropped
    quint64 handled = 0; // of those, written or dropped
    quint64 dropped = 0;
    bool stopping = false;
    bool finished = false;

    void run();
    void write(LogLevel level, const QByteArray& line) {
        // The log is a courtesy: a sink that fails costs the line, never the program.
        try {
            sink->Write(level, line);
        } catch (...) {
        }
    }
};

void LogWriter::State::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
            break; // stopping, and everything is written
        Entry entry = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        write(entry.level, entry.line);
        if (entry.droppedAfter > 0)
            write(LogLevel::Warning, dropReport(entry.droppedAfter));
        lock.lock();
        handled += 1 + entry.droppedAfter;
        done.notify_all();
    }
    finished = true;
    done.notify_all();
}

LogWriter::LogWriter(std::shared_ptr<LogSink> sink, std::size_t capacity)
    : m_state(std::make_shared<State>()) {
    m_state->sink = std::move(sink);
    m_state->capacity = capacity > 0 ? capacity : 1;
    std::thread([state = m_state] { state->run(); }).detach();
}

LogWriter::~LogWriter() {
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_all();
    // Detached from the start: the thread holds the state, so a sink that never returns keeps
    // it alive without the program waiting for it.
    m_state->done.wait_for(lock, std::chrono::milliseconds(kExitWaitMs),
                           [this] { return m_state->finished; });
}

void LogWriter::Post(LogLevel level, QByteArray line) {
    std::lock_guard lock(m_state->mutex);
    State& s = *m_state;
    if (s.stopping)
        return;
    ++s.posted;
    if (s.queue.size() >= s.capacity) {
        // Counted on the last line kept, so the report comes where the lines went missing.
        ++s.queue.back().droppedAfter;
        ++s.dropped;
        return;
    }
    s.queue.push_back({level, std::move(line)});
    s.wake.notify_one();
}

bool LogWriter::Flush(int timeoutMs) {
    std::unique_lock lock(m_state->mutex);
    const quint64 target = m_state->posted;
    return m_state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_state->handled >= target || m_state->finished;
    }) && m_state->handled >= target;
}

quint64 LogWriter::Dropped() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}
