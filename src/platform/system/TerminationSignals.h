#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made this object, through
// a self-pipe and a socket notifier, so that the program can end through its event loop instead
// of dying on the spot. One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // What the three signals do once this object is gone.
    enum class Afterwards {
        // The handling they had before it was made.
        Restore,
        // Nothing, for the rest of the process: made for the program's whole run, so that a
        // signal that comes while the program ends (a burst of them does) never cuts its clean
        // end short and turns exit code 0 into a death by signal.
        Ignore,
    };

    // Holds the three signals back from now until an instance exists, which then takes the ones
    // that came meanwhile: one that comes while the program starts, before its event loop can
    // take it, would otherwise end the process by its default. Called first in main, before any
    // thread starts, since threads keep the signals held back as they were when they started.
    static void HoldUntilHandled();

    explicit TerminationSignals(Afterwards afterwards = Afterwards::Restore,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // The first of these signals; a burst of them is told once.
    void Received(int signalNumber);

private:
    void readPipe();

    Afterwards m_afterwards;
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};
