#include "platform/serial/PortWatcher.h"

#include <QFileInfo>

TPortWatcher::TPortWatcher(QObject* parent) : QObject(parent) {
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TPortWatcher::look);
    connect(&m_folders, &QFileSystemWatcher::directoryChanged, this, &TPortWatcher::look);
}

bool TPortWatcher::Present(const QString& portName) {
    return PortAccess::Resolve(portName).Exists();
}

void TPortWatcher::Watch(const QString& portName, const TPortDevice& lost) {
    Stop();
    m_portName = portName;
    m_lost = lost;
    // The folder that holds the name, and the one that holds the device it led to: a change
    // there is looked at at once rather than at the next tick.
    QStringList folders;
    const QString location = PortAccess::SystemLocation(portName);
    for (const QString& path : {location, lost.Path}) {
        if (path.isEmpty())
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders << folder;
    }
    if (!folders.isEmpty())
        m_folders.addPaths(folders);
    m_timer.start();
}

void TPortWatcher::Stop() {
    m_timer.stop();
    const QStringList watched = m_folders.directories();
    if (!watched.isEmpty())
        m_folders.removePaths(watched);
}

void TPortWatcher::look() {
    if (!m_timer.isActive())
        return;
    const TPortDevice now = PortAccess::Resolve(m_portName);
    if (!now.Exists())
        return;
    // The device lost may linger under its name for a moment after the loss was seen.
    if (m_lost.Exists() && now == m_lost)
        return;
    Stop();
    emit Returned();
}
