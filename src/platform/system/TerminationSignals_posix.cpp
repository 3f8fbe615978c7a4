#include "platform/system/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};
struct sigaction s_previous[std::size(kSignals)];

// Only async-signal-safe calls here: one byte into the pipe, errno kept. A full pipe drops the
// byte; the ones already in it say enough.
void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kSignals)
        sigaddset(&set, signalNumber);
    return set;
}

// Lets the signals through on this thread again; one held back meanwhile comes now.
void letThrough() {
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

void TerminationSignals::HoldUntilHandled() {
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(Afterwards afterwards, QObject* parent)
    : QObject(parent), m_afterwards(afterwards) {
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        letThrough(); // the signals keep their default effect
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &s_previous[i]);
    letThrough();
}

TerminationSignals::~TerminationSignals() {
    if (s_pipe[0] < 0)
        return;
    if (m_afterwards == Afterwards::Ignore) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (int signalNumber : kSignals)
            sigaction(signalNumber, &ignore, nullptr);
        // The pipe stays open until the process ends: a handler that was already running on
        // another thread may still write to it, and must never write into a file opened later
        // under the same number.
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(s_pipe[0], bytes, sizeof bytes)) > 0) {
        // The first one asks the program to end; the ones after it ask nothing new.
        if (!m_received) {
            m_received = true;
            emit Received(bytes[0]);
        }
    }
}
