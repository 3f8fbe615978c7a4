#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Plays tones on a thread of its own, so that whoever asks for one never waits for it. A tone
// asked for while another plays waits as the one next tone, and further asks merge into it. A
// tone takes its whole length whether or not the player held it that long.
class ToneWorker {
public:
    // Plays one tone and returns when it has ended.
    using Player = std::function<void(int frequencyHz, int durationMs)>;

    // The thread starts with the first tone.
    explicit ToneWorker(Player player);
    ToneWorker();
    // Drops the waiting tone and waits only for the player of the one playing, not for the rest
    // of its length.
    ~ToneWorker();
    ToneWorker(const ToneWorker&) = delete;
    ToneWorker& operator=(const ToneWorker&) = delete;

    void Play(int frequencyHz, int durationMs);
    // Used from the next tone on.
    void SetPlayer(Player player);
    // Nothing playing and nothing waiting.
    bool Idle() const;

private:
    struct Tone {
        int frequencyHz;
        int durationMs;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Player m_player;
    std::optional<Tone> m_next;
    bool m_playing = false;
    bool m_stopping = false;
    std::thread m_thread;
};
