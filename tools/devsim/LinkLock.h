#pragma once

#include <QString>

// Holds the lock file beside a --link path for as long as the simulator runs, so that a second
// simulator can tell a live link from one left by a simulator that was killed. The kernel drops
// the lock when the holder dies, however it dies, so a stale lock file never blocks anyone.
class LinkLock {
public:
    LinkLock() = default;
    ~LinkLock();
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

    static QString lockPathFor(const QString& linkPath);

    // Takes the lock for linkPath. Returns false with a message when another simulator holds it
    // or the lock file cannot be made.
    bool acquire(const QString& linkPath, QString* error);
    // Removes the lock file, then lets go of the lock.
    void release();

private:
    int m_fd = -1;
    QString m_path;
};
