/*
 * Runs the simulated devices behind a pseudo-terminal on one Qt event loop. Bytes read from the
 * master go through a FrameReader, each frame goes through the DeviceBank, and each reply,
 * optionally delayed, joins a line queue. pump writes that queue ahead of a separate flood queue,
 * which a timer fills against a byte budget, either in chunks or one byte per gap. Unix signals
 * reach the loop through a pipe the handler writes to, and stdin lines raise alarms. start must
 * succeed before the loop runs.
 */
#include "Simulator.h"

#include "platform/common/Win1251.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace devsim;

namespace {

// Queued flood bytes are kept below this, so a slow reader slows the flood instead of growing it.
constexpr qsizetype FloodQueueLimit = 64 * 1024;
// Answers and alarms waiting for the wire are kept below this.
constexpr qsizetype LineQueueLimit = 1024 * 1024;
// One write takes up to this much flood.
constexpr qsizetype WriteChunk = 4096;
// With no byte taken for this long, nobody is reading: what waits in the terminal is discarded.
constexpr int StallMs = 2000;

// Global because the signal handler can reach nothing else. Index 0 is read by the notifier, index
// 1 is written by the handler, and -1 marks a closed end.
int g_signalPipe[2] = {-1, -1};

void onUnixSignal(int signal) {
    // errno is restored because the interrupted code may be relying on it. The write end is
    // non-blocking, so a full pipe loses the byte instead of stalling the handler.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    if (g_signalPipe[1] >= 0) [[maybe_unused]]
        auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Without a seed of its own a run gets a random one, logged at start so that it can be repeated.
Options withSeed(Options options) {
    if (!options.seedGiven)
        options.seed = QRandomGenerator::system()->generate64();
    return options;
}

// The first bytes of junk, marked when there was more.
QString shown(const FrameReader::Event& event) {
    return escapeForLog(event.bytes) +
           (event.size > event.bytes.size() ? QLatin1String("...") : QLatin1String());
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// withSeed runs in the initializer so that m_devices is built with the final seed. This relies on
// m_options being declared before m_devices.
Simulator::Simulator(const Options& options)
    : m_options(withSeed(options)),
      m_devices(m_options.addresses, m_options.seed, m_options.dropEvery) {
    m_clock.start();
    m_gapTimer.setSingleShot(true);
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gapTimer, &QTimer::timeout, this, &Simulator::pump);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(StallMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &Simulator::onStalled);
    m_masterRetry.setSingleShot(true);
    m_masterRetry.setInterval(200);
    // Re-enables reading after the pause that onMasterReadable starts on a failed read.
    connect(&m_masterRetry, &QTimer::timeout, this, [this] { m_masterRead->setEnabled(true); });
}

Simulator::~Simulator() {
    removeLink();
    // The notifiers are removed before their descriptors are closed below.
    m_masterRead.reset();
    m_masterWrite.reset();
    m_stdin.reset();
    m_signals.reset();
    // Default handlers are restored before the pipe is closed, and its ends are set to -1. No
    // handler then writes to a closed or reused descriptor.
    for (int sig : {SIGINT, SIGTERM, SIGUSR1})
        std::signal(sig, SIG_DFL);
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool Simulator::start(QString* error) {
    // Close-on-exec keeps child processes from inheriting the pipe.
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot make the signal pipe: %1").arg(errnoText());
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets calls interrupted by these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGUSR1})
        sigaction(sig, &action, nullptr);
    // With SIGPIPE ignored, a write that has no reader returns an error that pump logs, instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signals.get(), &QSocketNotifier::activated, this, &Simulator::onSignal);

    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(errnoText());
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    termios tio{};
    // Raw mode on the slave passes bytes unchanged, with no echo, no line editing and no
    // carriage-return translation. The master is made non-blocking below because the read and
    // write loops stop on EAGAIN.
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    if (!m_options.linkPath.isEmpty()) {
        // Another simulator's live link is never taken over: its panel would lose its devices.
        if (!m_linkLock.acquire(m_options.linkPath, error))
            return false;
        const QByteArray link = QFile::encodeName(m_options.linkPath);
        struct stat st {};
        if (::lstat(link.constData(), &st) == 0) {
            // With the lock held, a link here is left by a run that was killed, and is replaced;
            // anything else is not ours.
            if (!S_ISLNK(st.st_mode)) {
                *error =
                    QStringLiteral("%1 exists and is not a symbolic link").arg(m_options.linkPath);
                return false;
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            *error =
                QStringLiteral("cannot make the link %1: %2").arg(m_options.linkPath, errnoText());
            return false;
        }
        m_linkMade = true;
    }

    m_masterRead = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_masterRead.get(), &QSocketNotifier::activated, this, &Simulator::onMasterReadable);
    m_masterWrite = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    // Enabled only after a write returns EAGAIN. While the master can take bytes, a live write
    // notifier would keep calling pump.
    m_masterWrite->setEnabled(false);
    connect(m_masterWrite.get(), &QSocketNotifier::activated, this, &Simulator::pump);

    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    // stdin is made non-blocking above, so the single read per notification never waits.
    m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdin.get(), &QSocketNotifier::activated, this, &Simulator::onStdinReadable);

    // Printed and flushed before any log line, so a parent reading stdout finds the slave path
    // first. It appears even with --quiet, which only silences log.
    std::printf("PTY %s\n", name);
    std::fflush(stdout);

    const Addresses& a = m_options.addresses;
    log("start", QStringLiteral("relay %1, sensor %2, led %3, seed %4%5")
                     .arg(escapeForLog(a.relay), escapeForLog(a.sensor), escapeForLog(a.led))
                     .arg(m_options.seed)
                     .arg(m_linkMade ? QStringLiteral(", link ") + m_options.linkPath : QString()));

    if (m_options.floodBytesPerSecond > 0) {
        // The flood carries the same board number as the other alarms.
        m_floodSource.emplace(m_options.seed, !m_options.floodNoAlarms, m_devices.boardNumber(),
                              m_options.style);
        m_floodClock.start();
        m_floodTimer.setInterval(10);
        connect(&m_floodTimer, &QTimer::timeout, this, &Simulator::onFloodTick);
        m_floodTimer.start();
        m_floodReport.setInterval(1000);
        // Logs the counters once a second and resets them; a second with nothing queued logs
        // nothing.
        connect(&m_floodReport, &QTimer::timeout, this, [this] {
            if (m_floodBytes == 0)
                return;
            log("flood", QStringLiteral("%1 bytes queued: %2 replies, %3 alarms, %4 noise")
                             .arg(m_floodBytes)
                             .arg(m_floodLines)
                             .arg(m_floodAlarms)
                             .arg(m_floodNoise));
            m_floodBytes = m_floodLines = m_floodAlarms = m_floodNoise = 0;
        });
        m_floodReport.start();
    }
    if (m_options.alarmEveryMs > 0) {
        m_alarmTimer.setInterval(m_options.alarmEveryMs);
        connect(&m_alarmTimer, &QTimer::timeout, this,
                [this] { raiseAlarm("1", m_devices.boardNumber(), QStringLiteral("timer")); });
        m_alarmTimer.start();
    }
    return true;
}

void Simulator::log(const char* kind, const QString& text) {
    if (m_options.quiet)
        return;
    // The milliseconds are right-aligned in 8 columns, and the negative width left-aligns the kind
    // in 5, as in "     153 ms  rx     ...".
    const QByteArray line = QStringLiteral("%1 ms  %2  %3\n")
                                .arg(m_clock.elapsed(), 8)
                                .arg(QLatin1String(kind), -5)
                                .arg(text)
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // Flushed after every line, so a reader on a pipe sees each line as it happens.
    std::fflush(stdout);
}

void Simulator::onMasterReadable() {
    char buffer[4096];
    for (;;) {
        // Reads until EAGAIN, draining everything that is waiting in one activation.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            for (const FrameReader::Event& event : m_reader.feed(QByteArray(buffer, n))) {
                switch (event.kind) {
                case FrameReader::Event::Frame:
                    handleFrame(event.bytes);
                    break;
                case FrameReader::Event::Junk:
                    log("junk", QStringLiteral("%1 bytes: %2").arg(event.size).arg(shown(event)));
                    break;
                case FrameReader::Event::Overlong:
                    log("note", QStringLiteral("frame longer than %1 bytes dropped: %2")
                                    .arg(FrameReader::MaxFrame)
                                    .arg(shown(event)));
                    break;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // The terminal hung up. Our own slave descriptor should prevent that; if it happens
        // anyway, look again later instead of spinning on a readable-forever descriptor.
        log("note", QStringLiteral("reading the pseudo-terminal failed: %1")
                        .arg(n == 0 ? QStringLiteral("end of file") : errnoText()));
        m_masterRead->setEnabled(false);
        m_masterRetry.start();
        return;
    }
}

void Simulator::handleFrame(const QByteArray& body) {
    // The body is logged wrapped again in "!" and "\r".
    log("rx", escapeForLog('!' + body + '\r'));
    const Outcome outcome = m_devices.handleFrame(body);
    for (const QString& state : outcome.states)
        log("state", state);
    for (const QString& note : outcome.notes)
        log("note", note);
    // States and notes are logged before the replies are queued. With a delay, each reply gets its
    // own timer, which holds a copy of the reply and is tied to this object so it cannot fire
    // after the simulator is gone.
    for (const QByteArray& reply : outcome.replies) {
        if (m_options.replyDelayMs > 0)
            QTimer::singleShot(m_options.replyDelayMs, Qt::PreciseTimer, this,
                               [this, reply] { sendLine(reply); });
        else
            sendLine(reply);
    }
}

void Simulator::raiseAlarm(const QByteArray& sensor, const QByteArray& board,
                           const QString& source) {
    log("alarm", QStringLiteral("%1: sensor %2 of board %3")
                     .arg(source, escapeForLog(sensor), escapeForLog(board)));
    sendLine(m_devices.alarmLine(sensor, board));
}

void Simulator::sendLine(const QByteArray& text) {
    const QByteArray bytes = formatLine(text, m_options.style);
    // The line is logged as sent even when the queue limit below drops it; the note that follows
    // says so.
    log("tx", escapeForLog(bytes));
    // The whole queue is summed on each call, and the new line counts toward the limit.
    qsizetype queued = bytes.size();
    for (const QByteArray& line : m_lines)
        queued += line.size();
    if (queued > LineQueueLimit) {
        log("note", QStringLiteral("output queue full, line dropped"));
        return;
    }
    m_lines.push_back(bytes);
    pump();
}

void Simulator::onStdinReadable() {
    char buffer[1024];
    // One read per notification; the notifier fires again while more is waiting.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of file or a hard error turns the notifier off, since it would otherwise keep firing.
    if (n <= 0) {
        log("note", QStringLiteral("stdin closed; alarms still come by SIGUSR1"));
        m_stdin->setEnabled(false);
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
            if (!m_stdinOverlong)
                handleStdinLine(m_stdinLine);
            m_stdinLine.clear();
            m_stdinOverlong = false;
        } else if (m_stdinLine.size() >= 256) {
            m_stdinOverlong = true;
        } else {
            m_stdinLine += c;
        }
    }
}

void Simulator::handleStdinLine(const QByteArray& line) {
    // Runs of whitespace collapse, so "  alarm   3  " gives the words "alarm" and "3".
    const QStringList words =
        QString::fromUtf8(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    auto oneCharacter = [](const QString& word) {
        return word.size() == 1 && Win1251::Holds(word);
    };
    // "alarm" raises sensor 1 on the default board, and "alarm 3 7" raises sensor 3 on board 7.
    // "alarm 12", or a line of four words, falls through to the note.
    if (words[0] == QLatin1String("alarm") && words.size() <= 3) {
        const QString sensor = words.value(1, QStringLiteral("1"));
        const QString board = words.value(2);
        if (oneCharacter(sensor) && (board.isEmpty() || oneCharacter(board))) {
            raiseAlarm(Win1251::encode(sensor),
                       board.isEmpty() ? m_devices.boardNumber() : Win1251::encode(board),
                       QStringLiteral("stdin"));
            return;
        }
    }
    log("note", QStringLiteral("stdin: expected \"alarm [SENSOR [BOARD]]\" with one character "
                               "each, got \"%1\"")
                    .arg(escapeForLog(Win1251::encode(QString::fromUtf8(line)))));
}

void Simulator::onSignal() {
    char numbers[16];
    // Several signals may be waiting. Each byte holds one signal number and is read as unsigned,
    // to match how it was stored.
    const ssize_t n = ::read(g_signalPipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i) {
        const int sig = static_cast<unsigned char>(numbers[i]);
        if (sig == SIGUSR1)
            raiseAlarm("1", m_devices.boardNumber(), QStringLiteral("SIGUSR1"));
        else
            stop(sig);
    }
}

void Simulator::stop(int signal) {
    // sigabbrev_np gives the name without "SIG", such as "TERM", so the prefix is added here.
    log("stop", QString::fromLocal8Bit(sigabbrev_np(signal)).prepend(QLatin1String("SIG")));
    removeLink();
    // exit makes the event loop return once control is back in it; the destructor finishes the
    // cleanup.
    QCoreApplication::exit(0);
}

void Simulator::removeLink() {
    if (!m_linkMade)
        return;
    // The flag is cleared first, so the destructor's second call after stop does nothing.
    m_linkMade = false;
    // Only our own link: someone may have put another in its place meanwhile.
    const QByteArray link = QFile::encodeName(m_options.linkPath);
    char target[512] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QString::fromLocal8Bit(target, n) == m_slavePath)
        ::unlink(link.constData());
    // The lock is released last, so no other simulator can place its link while ours is still
    // there.
    m_linkLock.release();
}

void Simulator::onFloodTick() {
    const double elapsedMs = static_cast<double>(m_floodClock.restart());
    // The budget in bytes grows with the real elapsed time: at 10000 bytes per second, a 10 ms
    // tick adds 100 bytes.
    m_floodBudget += static_cast<double>(m_options.floodBytesPerSecond) * elapsedMs / 1000.0;
    // A unit is taken while any budget is left, so the budget can go negative by part of a unit;
    // the next tick pays off that debt.
    while (m_floodBudget > 0 && m_floodQueued < FloodQueueLimit) {
        FloodSource::Kind kind;
        QByteArray unit = m_floodSource->next(&kind);
        m_floodBudget -= static_cast<double>(unit.size());
        m_floodQueued += unit.size();
        m_floodBytes += unit.size();
        // The conditional picks which counter to increment, according to the unit's kind.
        ++(kind == FloodSource::Kind::Reply   ? m_floodLines
           : kind == FloodSource::Kind::Alarm ? m_floodAlarms
                                              : m_floodNoise);
        m_flood.push_back(std::move(unit));
    }
    // A reader slower than the rate slows the flood down; it does not catch up later in a burst.
    if (m_floodQueued >= FloodQueueLimit)
        m_floodBudget = 0;
    pump();
}

void Simulator::onStalled() {
    if (m_current.isEmpty() && m_lines.empty() && m_flood.empty())
        return;
    ::tcflush(m_slave, TCIFLUSH);
    // TCIFLUSH on the slave drops what was written to the master but not yet read at the slave.
    // The queued flood is dropped too, while answers still queued are kept and retried.
    m_flood.clear();
    m_floodQueued = 0;
    log("note", QStringLiteral("nothing read for %1 ms: unread output discarded").arg(StallMs));
    pump();
}

void Simulator::pump() {
    const bool gap = m_options.byteGapMs > 0;
    for (;;) {
        // Answers always go before flood, so an answer waits at most for the chunk already being
        // written.
        if (m_current.isEmpty()) {
            if (!m_lines.empty()) {
                m_current = std::move(m_lines.front());
                m_lines.pop_front();
            } else if (!m_flood.empty()) {
                // Flood units are joined into one write of about WriteChunk bytes, overshooting it
                // by at most one unit. With a byte gap, one unit is taken at a time.
                do {
                    m_floodQueued -= m_flood.front().size();
                    m_current += m_flood.front();
                    m_flood.pop_front();
                } while (!gap && !m_flood.empty() && m_current.size() < WriteChunk);
            } else {
                break;
            }
        }
        // Between gap bytes, the gap timer, whose timeout calls pump, decides when the next byte
        // goes.
        if (gap && m_gapTimer.isActive())
            return;
        const qsizetype want = gap ? 1 : m_current.size();
        // A short write is handled: only n bytes are removed, and the rest goes on the next pass.
        const ssize_t n = ::write(m_master, m_current.constData(), static_cast<size_t>(want));
        if (n > 0) {
            m_current.remove(0, n);
            // Any progress means someone is reading, so the stall count starts over.
            m_stallTimer.stop();
            if (gap) {
                m_gapTimer.start(m_options.byteGapMs);
                // Keep going only to let the write notifier rest when all is out.
                if (m_current.isEmpty() && m_lines.empty() && m_flood.empty())
                    break;
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            m_masterWrite->setEnabled(true);
            // Started only when idle, so a stall is measured from the first blocked write.
            if (!m_stallTimer.isActive())
                m_stallTimer.start();
            return;
        }
        log("note", QStringLiteral("writing the pseudo-terminal failed: %1, %2 bytes dropped")
                        .arg(errnoText())
                        .arg(m_current.size()));
        // Other errors drop only the current chunk, and the queues carry on.
        m_current.clear();
    }
    // Reached once everything is written, so the write notifier can rest.
    m_masterWrite->setEnabled(false);
}
