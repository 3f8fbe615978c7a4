#pragma once

#include "platform/serial/PortAccess.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Watches for a serial port to come (back): reports once when its name leads to a device again,
// one that is not the device lost. It looks once a second and when the port's folder changes;
// it never spins.
class TPortWatcher : public QObject {
    Q_OBJECT
public:
    explicit TPortWatcher(QObject* parent = nullptr);

    // Starts watching the port name; lost is the device that went away (none for a port that was
    // missing). A device still there under the name that is the lost one does not count.
    void Watch(const QString& portName, const TPortDevice& lost = {});
    void Stop();
    bool Watching() const { return m_timer.isActive(); }

    // Whether the name leads to a device now.
    static bool Present(const QString& portName);

signals:
    // The port is there again; watching has stopped.
    void Returned();

private:
    void look();

    QString m_portName;
    TPortDevice m_lost;
    QTimer m_timer;
    QFileSystemWatcher m_folders;
};
