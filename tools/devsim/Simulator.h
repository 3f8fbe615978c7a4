#pragma once

#include "Devices.h"
#include "Flood.h"
#include "LinkLock.h"
#include "Options.h"
#include "Wire.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

// Runs the devices on a pseudo-terminal: reads frames from the master side, writes the answers
// with the chosen faults, takes alarm requests from stdin, signals and timers, and logs it all.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const devsim::Options& options);
    ~Simulator() override;

    // Opens the pseudo-terminal, makes the link and prints "PTY <path>". On failure returns false
    // with a message.
    bool start(QString* error);

private:
    void log(const char* kind, const QString& text);
    void onMasterReadable();
    void onStdinReadable();
    void onSignal();
    void handleStdinLine(const QByteArray& line);
    void handleFrame(const QByteArray& body);
    void raiseAlarm(const QByteArray& sensor, const QByteArray& board, const QString& source);
    // Queues one line for the wire and logs it.
    void sendLine(const QByteArray& text);
    void onFloodTick();
    void onStalled();
    void pump();
    void stop(int signal);
    void removeLink();

    devsim::Options m_options;
    devsim::DeviceBank m_devices;
    devsim::FrameReader m_reader;
    std::optional<devsim::FloodSource> m_floodSource;
    QElapsedTimer m_clock;

    int m_master = -1;
    // Held open so that the panel closing the port does not hang up the master side.
    int m_slave = -1;
    QString m_slavePath;
    bool m_linkMade = false;
    LinkLock m_linkLock;

    std::unique_ptr<QSocketNotifier> m_masterRead;
    std::unique_ptr<QSocketNotifier> m_masterWrite;
    std::unique_ptr<QSocketNotifier> m_stdin;
    std::unique_ptr<QSocketNotifier> m_signals;
    QByteArray m_stdinLine;
    bool m_stdinOverlong = false;

    // Output: whole units; answers and alarms go before the flood.
    QByteArray m_current;
    std::deque<QByteArray> m_lines;
    std::deque<QByteArray> m_flood;
    qsizetype m_floodQueued = 0;
    QTimer m_gapTimer;
    QTimer m_stallTimer;
    QTimer m_masterRetry;

    QTimer m_floodTimer;
    QTimer m_floodReport;
    QElapsedTimer m_floodClock;
    double m_floodBudget = 0;
    qint64 m_floodBytes = 0, m_floodLines = 0, m_floodAlarms = 0, m_floodNoise = 0;

    QTimer m_alarmTimer;
};
