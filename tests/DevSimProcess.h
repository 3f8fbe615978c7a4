#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Runs velorin-devsim for a test: waits for its "PTY <path>" line, collects its log, and talks to
// it through the slave side like a serial port user. Reads poll with a deadline; no sleeps.
class DevSimProcess {
public:
    explicit DevSimProcess(const QStringList& arguments = {}) {
        m_process.start(QStringLiteral(DEVSIM_PATH), arguments);
        if (!m_process.waitForStarted(10000))
            return;
        const QDeadlineTimer deadline(15000);
        while (!m_log.contains('\n') && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(50);
            m_log += m_process.readAllStandardOutput();
        }
        const QByteArray first = m_log.left(m_log.indexOf('\n'));
        if (first.startsWith("PTY /"))
            m_ptyPath = QString::fromLocal8Bit(first.mid(4));
    }
    ~DevSimProcess() {
        closeSlave();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    DevSimProcess(const DevSimProcess&) = delete;
    DevSimProcess& operator=(const DevSimProcess&) = delete;

    const QString& ptyPath() const { return m_ptyPath; }
    QProcess& process() { return m_process; }

    // Opens the slave (or another path to it) raw, as a serial port user would.
    bool openSlave(const QString& path = {}) {
        closeSlave();
        const QByteArray name = QFile::encodeName(path.isEmpty() ? m_ptyPath : path);
        m_fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        termios tio{};
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        return true;
    }
    void closeSlave() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Writes all bytes to the slave, collecting the simulator's answers and log meanwhile.
    bool send(const QByteArray& bytes, int timeoutMs = 10000) {
        qsizetype done = 0;
        const QDeadlineTimer deadline(timeoutMs);
        while (done < bytes.size() && m_fd >= 0 && !deadline.hasExpired()) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                pump(POLLOUT, 10);
        }
        return done == bytes.size();
    }

    bool sendStdin(const QByteArray& bytes) {
        return m_process.write(bytes) == bytes.size() && m_process.waitForBytesWritten(5000);
    }

    bool signal(int sig) { return ::kill(static_cast<pid_t>(m_process.processId()), sig) == 0; }

    // Reads until done(received) holds or the time is up.
    bool readUntil(const std::function<bool(const QByteArray&)>& done, int timeoutMs = 10000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done(m_received)) {
            if (deadline.hasExpired())
                return false;
            pump(POLLIN, 10);
        }
        return true;
    }

    // Takes the received bytes up to and including the next end; empty when none came in time.
    QByteArray takeLine(const QByteArray& end = "\r", int timeoutMs = 10000) {
        if (!readUntil([&](const QByteArray& got) { return got.contains(end); }, timeoutMs))
            return {};
        const qsizetype size = m_received.indexOf(end) + end.size();
        const QByteArray line = m_received.left(size);
        m_received.remove(0, size);
        return line;
    }

    QByteArray& received() { return m_received; }
    // Time (ms since start) and size of each read that brought bytes.
    const QList<QPair<qint64, qsizetype>>& reads() const { return m_reads; }

    QString log() {
        m_log += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_log);
    }
    // Waits until the log holds a line matching pattern; returns the match.
    QRegularExpressionMatch waitForLog(const QString& pattern, int timeoutMs = 10000) {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const QRegularExpressionMatch match = re.match(log());
            if (match.hasMatch() || deadline.hasExpired())
                return match;
            pump(POLLIN, 10);
        }
    }

private:
    void pump(short events, int waitMs) {
        if (m_fd >= 0) {
            pollfd pfd{m_fd, static_cast<short>(events | POLLIN), 0};
            if (::poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN))
                readAvailable();
        } else {
            m_process.waitForReadyRead(waitMs);
        }
        QCoreApplication::processEvents();
        m_log += m_process.readAllStandardOutput();
    }
    void readAvailable() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            m_received.append(buffer, n);
            m_reads.append({m_clock.elapsed(), n});
        }
    }

    QProcess m_process;
    QString m_ptyPath;
    QByteArray m_log;
    int m_fd = -1;
    QByteArray m_received;
    QList<QPair<qint64, qsizetype>> m_reads;
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};
