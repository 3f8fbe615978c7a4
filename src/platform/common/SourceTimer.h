#pragma once

#include <QObject>

// A timer that runs on a time source's clock: the real one, or a clock that a test turns. It
// tells each expiry by Timeout; a single-shot timer then stops, a repeating one starts its next
// period.
class SourceTimer : public QObject {
    Q_OBJECT
public:
    enum class Kind { SingleShot, Repeating };

    // Starts a full period of ms from now, replacing one in progress.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

signals:
    void Timeout();
};
