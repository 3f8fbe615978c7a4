/*
 * Plays a sine tone through ALSA's default playback device and blocks until it has been heard. It
 * silences ALSA's messages, opens the device, sets 16-bit mono at 48 kHz and builds the whole wave
 * in memory. It then writes the wave in a loop, drains and closes. Any failure to open or
 * configure returns at once without a sound.
 */
#include "platform/system/Tone.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void PlayTone(int frequencyHz, int durationMs) {
    if (frequencyHz <= 0 || durationMs <= 0)
        return;
    // ALSA prints to stderr when there is no card; that is the normal case on a server.
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t* pcm = nullptr;
    // Opening non-blocking makes a busy device fail at once instead of hanging.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    // Writes then block, so writei waits for room instead of returning early.
    snd_pcm_nonblock(pcm, 0);
    constexpr unsigned rate = 48000;
    // Mono, resampling allowed, and 50000 µs (50 ms) latency.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                           50000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    // For example, 200 ms gives 48000 × 200 / 1000 = 9600 frames.
    const auto frames =
        static_cast<std::size_t>(rate) * static_cast<std::size_t>(durationMs) / 1000;
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(
            8000.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * double(i) / rate));
    std::size_t done = 0;
    while (done < frames) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, frames - done);
        if (n < 0)
            n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
        if (n < 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}
