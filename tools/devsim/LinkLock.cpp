/*
 * Takes an exclusive flock on a file named after the link path plus ".lock", and writes this
 * process id into it for other runs' refusal messages. release, also run by the destructor,
 * unlinks the file before closing the descriptor.
 */
#include "LinkLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The holder's process id as it wrote it, for the message; empty when unreadable.
QString holderOf(int fd) {
    // Reads at most 31 bytes from the start without moving the file offset, leaving room for the
    // terminating zero.
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return {};
    return QString::fromLatin1(text, n).trimmed();
}

} // namespace

LinkLock::~LinkLock() {
    release();
}

QString LinkLock::lockPathFor(const QString& linkPath) {
    return linkPath + QLatin1String(".lock");
}

bool LinkLock::acquire(const QString& linkPath, QString* error) {
    // Calling acquire again first drops any lock already held.
    release();
    const QString path = lockPathFor(linkPath);
    const QByteArray name = QFile::encodeName(path);
    // A holder removes the file while it still holds the lock; whoever locked that removed file
    // meanwhile finds it gone from the path and tries again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            *error = QStringLiteral("cannot make the lock file %1: %2").arg(path, errnoText(errno));
            return false;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            *error = QStringLiteral("%1 is not a regular file").arg(path);
            return false;
        }
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            const QString holder = holderOf(fd);
            ::close(fd);
            if (lockError == EWOULDBLOCK) {
                *error =
                    QStringLiteral("%1 belongs to a simulator that is still running%2; stop "
                                   "it first, or choose another --link")
                        .arg(linkPath, holder.isEmpty() ? QString()
                                                        : QStringLiteral(" (pid %1)").arg(holder));
            } else {
                *error = QStringLiteral("cannot lock %1: %2").arg(path, errnoText(lockError));
            }
            return false;
        }
        struct stat named {};
        // The lock only counts if the path still names the locked file, judged by the same device
        // and inode.
        if (::stat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        // Without the number the lock holds all the same; only a refusal's message lacks it.
        const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
        // Truncating first keeps a longer old id from leaving digits behind the new one.
        if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
            auto written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
        m_fd = fd;
        m_path = path;
        return true;
    }
    *error = QStringLiteral("cannot lock %1: it keeps being replaced").arg(path);
    return false;
}

// Unlinks while the lock is still held, so the name is gone before any waiter can get the lock. A
// waiter that had opened the old file then fails the inode check in acquire and retries.
void LinkLock::release() {
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
