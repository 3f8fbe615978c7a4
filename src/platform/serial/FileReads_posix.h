#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unistd.h>

// What the port's access checks read from files that other programs write (lock files, the small
// files of /proc): through a descriptor that closes itself, and never more than a bound.
namespace PortAccess {

// A file name as the system takes it.
inline QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// At most max bytes from the start of the open file, however often it was read before.
QByteArray readFromStart(int fd, qsizetype max);

// At most max bytes of a small file such as one in /proc; empty when it cannot be read.
QByteArray readSmall(const QByteArray& path, qsizetype max);

} // namespace PortAccess
