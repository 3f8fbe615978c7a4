/*
 * Builds a pseudo-terminal pair: the test keeps the master end, non-blocking, and gives out the
 * slave end only as a path. Reads and writes on the master run the event loop while they wait, so
 * a product in the same thread can act meanwhile. readAvailable keeps a running copy in
 * m_received, which received() and readAtLeast build on.
 */
#include "PtyPair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // On failure m_master stays -1 and the slave path stays empty, which isValid reports.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    // Raw on both sides, so that "\r" reaches the product unchanged even before it opens.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);
    // Non-blocking, so that read and write return at once when nothing waits or nothing fits.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Not inherited by programs a test starts, which would then hold the device's far end.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    closeMaster();
}

bool PtyPair::write(const QByteArray& bytes) {
    qsizetype done = 0;
    QDeadlineTimer deadline(3000);
    while (done < bytes.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Short only when the master was closed while the loop was still writing.
    return done == bytes.size();
}

QByteArray PtyPair::readAvailable() {
    QByteArray out;
    char buf[4096];
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    m_received += out;
    return out;
}

// May return more than count, since each readAvailable takes all that is there, and less when
// timeoutMs runs out first.
QByteArray PtyPair::readAtLeast(qsizetype count, int timeoutMs) {
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        out += readAvailable();
        if (out.size() < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return out;
}

const QByteArray& PtyPair::received() {
    readAvailable();
    return m_received;
}

void PtyPair::closeMaster() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

bool PtyPair::hangUp() {
    // Opened without becoming this process's terminal; the hang-up ends this descriptor too.
    const int slave = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    const bool done = ::ioctl(slave, TIOCVHANGUP) == 0;
    ::close(slave);
    return done;
}
