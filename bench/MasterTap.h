#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Monotonic nanoseconds, the clock every timed benchmark stamps with.
std::int64_t nowNs();

// Reads a pseudo-terminal master on its own thread and stamps every frame (up to its "\r") the
// moment it becomes readable, so that the user-interface thread never measures itself.
class MasterTap {
public:
    struct Frame {
        std::int64_t ns;
        QByteArray bytes; // with its "\r"
    };

    explicit MasterTap(int masterFd);
    ~MasterTap();
    MasterTap(const MasterTap&) = delete;
    MasterTap& operator=(const MasterTap&) = delete;

    // Waits until at least count frames have come since the last clear; false on timeout.
    bool waitFrames(std::size_t count, int timeoutMs);
    std::vector<Frame> frames();
    void clear();

private:
    void run();

    int m_fd;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    QByteArray m_partial;
    std::thread m_thread;
};
