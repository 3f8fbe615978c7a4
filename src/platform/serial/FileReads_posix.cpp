/*
 * Bounded reads from files that other processes write. readSmall opens a path without following
 * links or blocking, and Fd closes that descriptor when readSmall returns.
 */
#include "platform/serial/FileReads_posix.h"

#include <cerrno>

#include <fcntl.h>

namespace PortAccess {

QByteArray readFromStart(int fd, qsizetype max) {
    QByteArray bytes(max, '\0');
    qsizetype done = 0;
    while (done < max) {
        // pread's explicit offset ignores the descriptor's file position, so earlier reads never
        // shift where this one starts.
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(max - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray readSmall(const QByteArray& path, qsizetype max) {
    const Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() ? readFromStart(fd.get(), max) : QByteArray();
}

} // namespace PortAccess
