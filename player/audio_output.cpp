// SPDX-License-Identifier: MIT
// audio_output.cpp -- SDL2 audio device set-up and release, the clock-paced thread, the mixer thread's priority
#include "player/audio_output.h"

#include "platform/process.h"   // raiseThisThreadsPriority
#include "player/player_types.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>   // getenv, strtol
#include <cstring>   // strcmp
#include <string>
#include <vector>

namespace {

// The failure texts outlive the exception: they stay until the next failing open.
char failureText[512];
char failureReason[768];

// The driver SDL uses, or the ones it tries (SDL_AUDIODRIVER, else every
// driver built in that it picks by itself).
std::string driversTried()
{
    if (const char* current = SDL_GetCurrentAudioDriver())
        return std::string("SDL's ") + current + " driver";
    if (const char* asked = SDL_getenv("SDL_AUDIODRIVER"); asked && *asked)
        return std::string("SDL_AUDIODRIVER=") + asked;
    std::string list;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* name = SDL_GetAudioDriver(i);
        if (!name || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0)
            continue;   // chosen only by name
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return "SDL's drivers " + list;
}

[[noreturn]] void failOpen(const char* reason)
{
    const char* why = reason && *reason ? reason : "undetermined error";
    std::snprintf(failureText, sizeof failureText, "Failed opening directsound object : %s", why);
    std::snprintf(failureReason, sizeof failureReason, "%s could not open the sound device: %s", driversTried().c_str(),
                  why);
    throw MikModException{failureText, failureReason};
}

[[noreturn]] void failNoDevice(const std::string& why)
{
    std::snprintf(failureReason, sizeof failureReason, "%s", why.c_str());
    throw MikModException{"No directsound drivers present", failureReason};
}

SDL_AudioDeviceID tryOpen(AudioOutput::Format& f, SDL_AudioCallback callback, void* userData)
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = f.rate;
    want.format = f.sixteenBit ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(f.channels);
    want.samples = static_cast<Uint16>(f.bufferFrames);
    want.callback = callback;
    want.userdata = userData;
    // Only the buffer size may change; SDL converts to whatever the hardware plays.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id != 0 && have.samples > 0)
        f.bufferFrames = have.samples;
    return id;
}

}   // namespace

int chooseServerQueueMs(const char* userValue, int ours, std::string& note)
{
    note.clear();
    if (!userValue)
        return ours;
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(userValue, &end, 10);
    if (end != userValue && *end == '\0' && errno == 0 && ms >= shortestServerQueueMs && ms <= longestServerQueueMs)
        return static_cast<int>(ms);
    note = "PULSE_LATENCY_MSEC=" + std::string(userValue).substr(0, 40) + " is not a latency of " +
           std::to_string(shortestServerQueueMs) + " to " + std::to_string(longestServerQueueMs) +
           " ms: the sound server is asked for " + std::to_string(ours) + " ms";
    return ours;
}

AudioOutput::AudioOutput(Format& requested, Callback callback_, void* userData_)
    : callback(callback_), userData(userData_), format(requested)
{
    if (!format.device)
        return;   // nothing to open: resume starts the clocked thread
    // SDL asks a PulseAudio server (or PipeWire's) to queue no more than one
    // device buffer; libpulse takes a deeper target from its environment when
    // the stream is created. A sane value the user set stays.
    if (format.serverQueueMs > 0) {
        std::string note;
        format.serverQueueMs = chooseServerQueueMs(std::getenv("PULSE_LATENCY_MSEC"), format.serverQueueMs, note);
        if (!note.empty())
            std::fprintf(stderr, "%s\n", note.c_str());
        SDL_setenv("PULSE_LATENCY_MSEC", std::to_string(format.serverQueueMs).c_str(), 1);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        const std::string error = SDL_GetError();
        failNoDevice(driversTried() + ": none could start (" + (error.empty() ? "no reason given" : error) + ")");
    }
    if (const char* driver = SDL_GetCurrentAudioDriver(); driver && std::strcmp(driver, "dummy") == 0) {
        playNowhereOnTheClock();
        return;
    }
    if (SDL_GetNumAudioDevices(0) == 0) {   // -1 means "cannot list", the default may still work
        const std::string driver = driversTried();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        failNoDevice(driver + " lists no sound output device");
    }
    const Format asked = format;
    Format tries[] = {asked, asked, asked, asked};
    tries[1].channels = 1;
    tries[2].sixteenBit = false;
    tries[3].channels = 1;
    tries[3].sixteenBit = false;
    for (Format& f : tries) {
        device = tryOpen(f, &AudioOutput::deviceCallback, this);
        if (device != 0) {
            // Only SDL's PulseAudio back end (to a PulseAudio server or
            // PipeWire's) goes through libpulse and its queue.
            const char* driver = SDL_GetCurrentAudioDriver();
            if (!driver || std::strcmp(driver, "pulseaudio") != 0)
                f.serverQueueMs = 0;
            format = f;
            requested = f;
            return;
        }
    }
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    failOpen(reason.c_str());
}

// SDL's dummy driver plays nowhere and waits a whole number of milliseconds
// between buffers (a 256-frame buffer at 44.1 kHz, 5.8 ms of sound, every
// 5 ms): the song would run 16 % fast. The clock-paced thread takes its place
// (resume starts it), which keeps the song's own pace and plays nowhere too.
void AudioOutput::playNowhereOnTheClock()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    format.serverQueueMs = 0;
    format.device = false;
}

AudioOutput::~AudioOutput()
{
    if (clocked.joinable()) {
        clockedRunning.store(false);
        clocked.join();
    }
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::resume()
{
    if (device != 0) {
        SDL_PauseAudioDevice(device, 0);
    } else if (!clocked.joinable()) {
        clockedRunning.store(true);
        clocked = std::thread(&AudioOutput::clockedLoop, this);
    }
}

void AudioOutput::deviceCallback(void* self, std::uint8_t* stream, int bytes)
{
    auto& output = *static_cast<AudioOutput*>(self);
    if (!output.priorityAsked) {
        output.priorityAsked = true;
        output.mixerThread.store(platform::raiseThisThreadsPriority());
    }
    output.callback(output.userData, stream, bytes);
}

// One buffer each buffer's duration, on a schedule fixed from the start, so
// that the ticks keep the song's pace however long a call takes.
void AudioOutput::clockedLoop()
{
    mixerThread.store(platform::raiseThisThreadsPriority());
    const int frameBytes = format.channels * (format.sixteenBit ? 2 : 1);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(format.bufferFrames) * frameBytes);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t frames = 0; clockedRunning.load(std::memory_order_relaxed);) {
        callback(userData, buffer.data(), static_cast<int>(buffer.size()));
        frames += static_cast<std::uint64_t>(format.bufferFrames);
        std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / format.rate));
    }
}
