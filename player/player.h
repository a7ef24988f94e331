// SPDX-License-Identifier: MIT
// player.h -- the module player: load an Impulse Tracker module, play it on a mixer thread
//
// Threads: everything here is called on the main thread, except the tick
// hooks, which the player calls on its mixer thread (the audio device's
// callback thread) around every tick: pre-tick hook, the module's tick, the
// output volume, post-tick hook. Hooks must not block, allocate or call
// start/stop. After stop() returns no hook runs any more.
// Offline use (tests, captures): startOffline() and renderTick() run the same
// ticks on the caller's thread without a device.
#pragma once

#include "player/module.h"
#include "player/player_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AudioOutput;

class Player {
public:
    Player();
    ~Player();   // stops, then releases the module
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Reads and checks the whole file and makes it the module (stopping and
    // dropping any previous one). Throws MikModException; no module afterwards.
    // Only a regular file is read ("Can't open file" for a folder, a FIFO or
    // a device, unread), its header first: a file that is no module fails
    // before the rest is read, and a module longer than maxModuleBytes fails
    // with tooLargeMessage.
    bool loadModule(const char* fileName);
    // No real module comes near this: a module is patterns and short samples,
    // those of Debian's games hold a few hundred kilobytes, the largest in
    // the wild some tens of megabytes.
    static constexpr std::uint64_t maxModuleBytes = std::uint64_t{128} << 20;
    static constexpr const char* tooLargeMessage = "Module too large, the player reads at most 128 MiB";

    bool getSettings(PlayerSettings& out) const;
    bool setSettings(const PlayerSettings& in);   // volume acts from the next tick, the rest from the next start

    // Stops, opens the output named by `device`, starts the module from its
    // beginning and returns once the mixer thread runs. Throws MikModException.
    bool start();
    // Ends and joins the mixer thread, stops the module (position 0) and
    // releases the output. Any number of times; nothing to do without output.
    bool stop();

    // What start() asks of a sound device other than device 0: buffers of
    // deviceBufferFrames at the mixing rate (about 6 ms), and a sound server
    // that keeps serverQueueMs queued ahead of them.
    static int deviceBufferFrames(int rate);
    static constexpr int serverQueueMs = 100;
    // What the sound server was asked to keep queued while started with a
    // device (serverQueueMs, or the user's PULSE_LATENCY_MSEC), in ms; 0 when
    // no sound server queues the output.
    int askedServerQueueMs() const;
    // The mixer thread's id as the scheduler knows it, while started with output (else 0).
    long mixerThreadId() const;

    Module* module() { return song.get(); }   // null while no module is loaded
    const Module* module() const { return song.get(); }

    TickHook preTickHook = nullptr;
    void* preTickData = nullptr;
    TickHook postTickHook = nullptr;
    void* postTickData = nullptr;

    // Like start without output (throws without a module); ticks then run only in renderTick.
    void startOffline();
    // One tick (hooks included); appends its interleaved 16-bit samples
    // (1 or 2 per frame, as `stereo` asks) and returns its frame count; 0 when not started offline.
    std::size_t renderTick(std::vector<std::int16_t>& appendTo);
    // Frames the next tick produces at the current tempo.
    std::uint32_t nextTickFrames() const;

private:
    static void audioCallback(void* userData, std::uint8_t* stream, int bytes);
    void fillDevice(std::uint8_t* stream, int bytes);
    Module::TickAudio runTick();   // pre-tick hook, tick, volume, post-tick hook
    Module::TickAudio runTickBeforePostHook();
    Module::Options moduleOptions(int channels) const;

    PlayerSettings settings;
    std::atomic<int> volumePercent{100};
    std::unique_ptr<Module> song;
    std::unique_ptr<AudioOutput> output;
    bool offline = false;

    // Mixer thread state, set up by start.
    std::atomic<bool> mixerRunning{false};
    int deviceChannels = 2;
    bool deviceEightBit = false;
    bool ditherOn = false;
    std::uint32_t noiseState = 0x12345678u;
    Module::TickAudio pending{nullptr, 0};   // the current tick's samples
    std::size_t pendingUsed = 0;             // frames of it already handed to the device
    bool postTickDeferred = false;           // its post-tick hook runs at the next device call
};

// Loads a module to be played once through (loop off): what a render or a
// measurement of a whole song starts with (startOffline, or start with a
// device). Throws MikModException.
void loadToPlayOnce(Player& player, const char* fileName);
