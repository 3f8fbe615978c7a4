#pragma once

#include "platform/serial/PortWatcher.h"

#include <QObject>

class TForm1;

// Brings the port back without a restart: after the device went away, or when the port was
// missing at start-up, watches for it, opens it again with the same settings, enables the five
// port buttons and says so in the status bar for a few seconds.
class TPortReconnect : public QObject {
    Q_OBJECT
public:
    explicit TPortReconnect(TForm1& form);

    // How long the status bar tells that the port is open again.
    static constexpr int kMessageMs = 5000;

    // The device went away while the port was open. A pseudo-terminal named as such is not
    // waited for: the next one under its number is another program's (a link to one is).
    void PortLost();
    // Opening failed: the port is watched only when it is missing; a port that is there but
    // refused (held by another program, no permission) is not retried.
    void OpenFailed();
    // The port was opened by other means, or watching is no longer wanted.
    void Stop();

    TPortWatcher& Watcher() { return m_watcher; }

private:
    void reopen();

    TForm1& m_form;
    TPortWatcher m_watcher;
};
