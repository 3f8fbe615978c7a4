/*
 * Reads a pseudo-terminal master on a background thread and cuts its bytes into frames that each
 * end at "\r", stamping every frame with the monotonic time of the read that completed it. A
 * self-pipe wakes that thread so the destructor can stop it. The frame list is guarded by a mutex
 * and a condition variable, so other threads can wait for frames, copy them or clear them.
 */
#include "MasterTap.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

MasterTap::MasterTap(int masterFd) : m_fd(masterFd) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { run(); });
}

MasterTap::~MasterTap() {
    const char byte = 0;
    // One byte makes the wake pipe readable, so run() returns; joining before the closes keeps the
    // thread from polling closed descriptors.
    [[maybe_unused]] auto n = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void MasterTap::run() {
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake check comes before data, so shutdown wins even with bytes pending.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN)) {
            // Nobody has the slave open (POLLHUP): look again shortly instead of spinning.
            ::usleep(1000);
            continue;
        }
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // Every frame finished by this read shares one stamp, e.g. two frames read together get
        // the same ns.
        const std::int64_t stamp = nowNs();
        if (n <= 0)
            continue;
        std::lock_guard lock(m_mutex);
        for (ssize_t i = 0; i < n; ++i) {
            // Bytes after the last "\r" stay in m_partial and join the next read.
            m_partial += buffer[i];
            if (buffer[i] == '\r') {
                m_frames.push_back({stamp, m_partial});
                m_partial.clear();
            }
        }
        m_changed.notify_all();
    }
}

bool MasterTap::waitFrames(std::size_t count, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_frames.size() >= count; });
}

std::vector<MasterTap::Frame> MasterTap::frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void MasterTap::clear() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_partial.clear();
}
