// SPDX-License-Identifier: MIT
// audio_output.h -- where the mixer thread's sound goes: the default audio device, or nowhere in real time
//
// With a device: opening initialises SDL's audio subsystem and opens the
// default output device, paused; the device's callback thread is the
// player's mixer thread. Without one (Format::device false) a thread of our
// own calls the callback once per buffer at the pace of the steady clock and
// drops what it mixed, so the ticks still run in real time; SDL's dummy
// driver, which plays nowhere and keeps no exact pace, is replaced by that
// thread (the device then counts as opened). Either way the
// mixer thread asks, on its first call, for real-time scheduling (or, where
// that is not allowed, a higher priority): the callback must not wait behind
// the renderer's threads. Real time is bounded: a mixer that runs 200 ms
// without once waiting goes back to ordinary scheduling (RLIMIT_RTTIME, with
// a line on stderr), and children forked later never inherit it (nor a raised
// nice value). Destruction ends the thread (for a device: closes it, which
// waits for a running callback to return).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// The queue a PulseAudio server (or PipeWire's) is asked to keep: the user's
// PULSE_LATENCY_MSEC where it is a whole number of ms from 10 to 500,
// otherwise `ours`; `note` then says why (empty when nothing was set).
constexpr int shortestServerQueueMs = 10, longestServerQueueMs = 500;
int chooseServerQueueMs(const char* userValue, int ours, std::string& note);

class AudioOutput {
public:
    using Callback = void (*)(void* userData, std::uint8_t* stream, int bytes);

    struct Format {
        int rate = 44100;
        int channels = 2;         // 1 or 2
        bool sixteenBit = true;   // else unsigned 8-bit
        int bufferFrames = 512;   // device buffer, a power of two
        bool device = true;       // false: no device, the callbacks are paced by the clock
        // > 0: what a PulseAudio server is asked to keep queued ahead of the
        // device; once opened, what it was asked (the user's sane value wins).
        int serverQueueMs = 0;
    };

    // Throws MikModException ("No directsound drivers present", or
    // "Failed opening directsound object : <reason>"). Falls back to mono,
    // then to 8-bit, when the format cannot be opened; `requested`
    // then holds what was opened, bufferFrames what the device granted.
    AudioOutput(Format& requested, Callback callback, void* userData);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void resume();   // starts the callbacks
    // What a sound server was asked to keep queued ahead of the device, in
    // ms: 0 without one (no device, SDL's ALSA or PipeWire back end).
    int serverQueueMs() const { return format.serverQueueMs; }
    // The mixer thread's id as the scheduler knows it, once it has run (else 0).
    long mixerThreadId() const { return mixerThread.load(); }

private:
    static void deviceCallback(void* self, std::uint8_t* stream, int bytes);
    void clockedLoop();
    void playNowhereOnTheClock();

    Callback callback;
    void* userData;
    Format format;
    bool priorityAsked = false;   // mixer thread only
    std::atomic<long> mixerThread{0};
    SDL_AudioDeviceID device = 0;
    std::thread clocked;   // the callback thread without a device
    std::atomic<bool> clockedRunning{false};
};
