#include "platform/system/SystemLog.h"

#include "platform/system/LogText.h"
#include "platform/system/LogWriter.h"

#include <mutex>

namespace {

std::mutex s_mutex;

// Ended with the program, after main: the last lines still get their chance to be written.
std::shared_ptr<LogWriter>& writer() {
    static std::shared_ptr<LogWriter> instance;
    return instance;
}

} // namespace

namespace SystemLog {

void Write(LogLevel level, const QString& text) {
    std::lock_guard lock(s_mutex);
    if (writer())
        writer()->Post(level, LogText::Line(text));
}

void SetSink(std::shared_ptr<LogSink> sink) {
    std::shared_ptr<LogWriter> previous;
    {
        std::lock_guard lock(s_mutex);
        previous = std::move(writer());
        if (sink)
            writer() = std::make_shared<LogWriter>(std::move(sink));
    }
    // Outside the lock: ending it may wait for its sink.
    previous.reset();
}

bool Flush(int timeoutMs) {
    std::shared_ptr<LogWriter> current;
    {
        std::lock_guard lock(s_mutex);
        current = writer();
    }
    // Outside the lock, so that a line written meanwhile is not held up.
    return !current || current->Flush(timeoutMs);
}

} // namespace SystemLog
