#include "platform/serial/PortWatcher.h"

#include <QFileInfo>

TPortWatcher::TPortWatcher(TimeSource& time, QObject* parent)
    : QObject(parent), m_timer(time.NewTimer(SourceTimer::Kind::Repeating, Qt::VeryCoarseTimer)),
      m_calm(time.NewTimer(SourceTimer::Kind::SingleShot, Qt::CoarseTimer)) {
    connect(m_timer.get(), &SourceTimer::Timeout, this, &TPortWatcher::look);
    connect(m_calm.get(), &SourceTimer::Timeout, this, &TPortWatcher::calmEnded);
    connect(&m_folders, &QFileSystemWatcher::directoryChanged, this, &TPortWatcher::folderChanged);
}

bool TPortWatcher::Present(const QString& portName) {
    return PortAccess::Resolve(portName).Exists();
}

void TPortWatcher::Watch(const QString& portName, const TPortDevice& known) {
    Stop();
    m_portName = portName;
    m_known = known;
    // The folder that holds the name, and the one that holds the device it led to: a change
    // there is looked at soon rather than at the next tick.
    m_folderList.clear();
    const QString location = PortAccess::SystemLocation(portName);
    for (const QString& path : {location, known.Path}) {
        if (path.isEmpty())
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (!m_folderList.contains(folder) && QFileInfo(folder).isDir())
            m_folderList << folder;
    }
    watchFolders();
    m_timer->Start(kLookMs);
}

void TPortWatcher::Stop() {
    m_timer->Stop();
    m_calm->Stop();
    unwatchFolders();
}

// A change is looked at once, and the folders are then left alone for a while: a folder where
// thousands of files come and go costs a few looks a second, not one per file.
void TPortWatcher::folderChanged() {
    if (!Watching() || m_calm->IsActive())
        return;
    unwatchFolders();
    look();
    if (Watching())
        m_calm->Start(kCalmMs);
}

// What changed while the folders were not watched is looked at now.
void TPortWatcher::calmEnded() {
    if (!Watching())
        return;
    watchFolders();
    look();
}

void TPortWatcher::watchFolders() {
    if (!m_folderList.isEmpty())
        m_folders.addPaths(m_folderList);
}

void TPortWatcher::unwatchFolders() {
    const QStringList watched = m_folders.directories();
    if (!watched.isEmpty())
        m_folders.removePaths(watched);
}

void TPortWatcher::look() {
    if (!Watching())
        return;
    const TPortDevice now = PortAccess::Resolve(m_portName);
    if (!now.Exists())
        return;
    // The known device may linger under its name for a moment after the loss was seen; one that
    // refused stays until it changes.
    if (m_known.Exists() && now == m_known)
        return;
    Stop();
    emit Returned();
}
