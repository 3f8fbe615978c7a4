#pragma once

#include "ScopedSeam.h"
#include "platform/system/LogSink.h"
#include "platform/system/SystemLog.h"

#include <QMutex>
#include <QStringList>

#include <memory>

// A log sink that keeps each line as "level: text", e.g. "warning: Alarm: ...".
class LogCollector : public LogSink {
public:
    void Write(LogLevel level, const QByteArray& line) override {
        QMutexLocker lock(&m_mutex);
        m_lines << levelName(level) + QLatin1String(": ") + QString::fromUtf8(line);
        m_raw << line;
    }
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The lines as the sink got them.
    QList<QByteArray> raw() const {
        QMutexLocker lock(&m_mutex);
        return m_raw;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
        m_raw.clear();
    }

    static QString levelName(LogLevel level) {
        switch (level) {
        case LogLevel::Error:
            return QStringLiteral("error");
        case LogLevel::Warning:
            return QStringLiteral("warning");
        case LogLevel::Notice:
            return QStringLiteral("notice");
        case LogLevel::Info:
            break;
        }
        return QStringLiteral("info");
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QList<QByteArray> m_raw;
};

// The program's system log collected for one test: installed while this lives.
struct CollectedLog {
    std::shared_ptr<LogCollector> sink = std::make_shared<LogCollector>();
    ScopedSeam<SystemLog::SetSink> installed{sink};

    // Everything written so far, once it has reached the sink.
    QStringList lines() const {
        SystemLog::Flush(10000);
        return sink->lines();
    }
    void clear() {
        SystemLog::Flush(10000);
        sink->clear();
    }
};
