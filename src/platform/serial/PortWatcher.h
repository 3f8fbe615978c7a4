#pragma once

#include "platform/common/TimeSource.h"
#include "platform/serial/PortAccess.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <memory>

// Watches a serial port's name: reports once when the name leads to a device that is not the one
// already known (the device lost, or one that refused to open and may change). It looks once a
// second and soon after a change in the folder of the name or of the known device, at most a few
// times a second however busy those folders are; it never spins.
class TPortWatcher : public QObject {
    Q_OBJECT
public:
    // Its looks and calm spells run on the given clock.
    explicit TPortWatcher(TimeSource& time = TimeSource::Real(), QObject* parent = nullptr);

    // Starts watching the port name. A device under the name that equals known (same node, not
    // changed since) does not count; known is empty for a port that was missing.
    void Watch(const QString& portName, const TPortDevice& known = {});
    void Stop();
    bool Watching() const { return m_timer->IsActive(); }

    // Whether the name leads to a device now.
    static bool Present(const QString& portName);

    // The steady pace of looking, and the shortest time between two looks that folder changes
    // cause.
    static constexpr int kLookMs = 1000;
    static constexpr int kCalmMs = 250;

signals:
    // The name leads to another device than the known one; watching has stopped.
    void Returned();

private:
    void look();
    void folderChanged();
    void calmEnded();
    void watchFolders();
    void unwatchFolders();

    QString m_portName;
    TPortDevice m_known;
    QStringList m_folderList;
    const std::unique_ptr<SourceTimer> m_timer;
    const std::unique_ptr<SourceTimer> m_calm;
    QFileSystemWatcher m_folders;
};
