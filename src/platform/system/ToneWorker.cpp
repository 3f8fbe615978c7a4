#include "platform/system/ToneWorker.h"

#include "platform/system/Tone.h"

#include <chrono>

ToneWorker::ToneWorker(Player player) : m_player(std::move(player)) {}

ToneWorker::ToneWorker() : ToneWorker(PlayTone) {}

ToneWorker::~ToneWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_next.reset();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ToneWorker::Play(int frequencyHz, int durationMs) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_next)
            return; // merged into the tone already waiting
        m_next = Tone{frequencyHz, durationMs};
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ToneWorker::SetPlayer(Player player) {
    std::lock_guard lock(m_mutex);
    m_player = std::move(player);
}

bool ToneWorker::Idle() const {
    std::lock_guard lock(m_mutex);
    return !m_playing && !m_next;
}

void ToneWorker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_next.has_value(); });
        if (m_stopping)
            return;
        const Tone tone = *m_next;
        m_next.reset();
        m_playing = true;
        const Player player = m_player;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(tone.durationMs);
        lock.unlock();
        // A tone is a courtesy: a player that fails costs the tone, never the program.
        try {
            if (player)
                player(tone.frequencyHz, tone.durationMs);
        } catch (...) {
        }
        lock.lock();
        // The tone holds the worker for its whole length even where it was not heard (no sound
        // device returns at once), so that asks meanwhile merge into one, and a flood of alarms
        // costs at most one tone per length.
        m_wake.wait_until(lock, end, [this] { return m_stopping; });
        m_playing = false;
    }
}
