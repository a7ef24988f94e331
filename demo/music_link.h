// SPDX-License-Identifier: MIT
// music_link.h -- the music state the show reads, and what moves it: tick capture, frame clock, level decay
//
// MusicLink is the one writer of the music state. The mixer thread writes it
// in onPlayerTick (through the post-tick hook); the main thread samples the
// clock, lowers the levels in decayLevels and, once at the start of every
// frame, copies the whole state into a MusicFrame that the frame's drawing
// reads alone. Every shared value is one relaxed atomic of its own width: no
// locks, and a frame may see values of two different ticks. The clocks
// belong to the main thread alone. Programs and tests that draw without a
// player set the state through publish, the one door from outside.
// With a picture delay (the live show, whose sound waits in a sound server's
// queue before it is heard) the mixer thread does not write the state
// itself: it queues what each tick captured, stamped with the time it is due,
// and the main thread applies what has come due at the start of each frame
// (sampleClock), so the picture shows what is being heard. No GL, no window: a MusicLink
// can be driven by an offline Player in tests.
#pragma once

#include "platform/data_files.h"
#include "player/player.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

// One channel as a frame sees it.
struct ChannelState {
    std::uint8_t instrument = 0;   // instrument (or sample) number of the channel's latest event that named one
    std::uint8_t level = 0;        // 255 when captured, lowered by decayLevels, never below 0
    std::uint8_t note = 0;         // note of the latest event that carried one (0..119, 254 cut, 255 off)
    std::uint8_t mask = 0;         // RowCell mask of the captured event (bits 0..3)
};

// The music as one frame draws it: a plain copy of the link's state, each
// value read once, so every effect of the frame animates from the same tick.
struct MusicFrame {
    std::int32_t clock = 0;           // ms, wrapping 32-bit show clock of this frame
    std::int32_t previousClock = 0;   // the frame before's: decayLevels lowers by half the step
    std::int32_t position = 0;        // song position at the last captured row
    std::int32_t row = 0;             // the last captured row
    std::int32_t channelCount = 0;    // usedVoices at the last captured row, 0..64
    std::int32_t ringSegments = 0;    // >= channelCount after a capture; falls by 1 per tick on row 0
    ChannelState channels[64];
};

class MusicLink {
public:
    MusicLink();   // all zero, then the clock = platform::showTime()

    // Main thread: the whole state as it stands, for one frame.
    MusicFrame musicFrame() const;
    // Main thread: the whole state set as given, clocks included. For the
    // programs and tests that draw without a player; the show's own state
    // comes from onPlayerTick.
    void publish(const MusicFrame& state);
    // Main thread: the song position as the mixer left it last, for the
    // checks between frames (the show's end); a frame draws musicFrame's.
    std::int32_t livePosition() const { return songPosition.load(std::memory_order_relaxed); }

    // Mixer thread, after every tick: captures the Module's state on each row
    // with a new number. Does nothing while no player is linked.
    void onPlayerTick();
    // Main thread, start of every frame; with a picture delay, applies the ticks due by then.
    void sampleClock();
    // Main thread, any time: hold each tick's state back this long from the
    // next tick on (0, the default: write it at once, as captures need).
    void setPictureDelayMs(int ms) { pictureDelayMs.store(ms < 0 ? 0 : ms, std::memory_order_relaxed); }
    // Main thread: applies the queued ticks due at `nowMs` (show time), oldest first.
    void applyDueTicks(std::int32_t nowMs);
    // Main thread, end of every frame: lowers levels 0..ringSegments-1 by
    // (clockNow - clockPrevious) / 2, each in one compare-and-exchange.
    void decayLevels();

    // Main thread: load "mz-lu.it" (the working directory first, then the
    // installed data, demo/show_files.h), the device given (the show: DeviceDirect,
    // or DeviceNone without sound), loop 0, pre-tick hook as
    // given, post-tick hook onPlayerTickAdapter with this as data. Links the
    // player. Throws MikModException, after a line on stderr naming the file.
    void musicSetup(Player& player, TickHook preTickHook, void* preTickData, PlayerDevice device = DeviceDirect);
    // The same after the module's load ran elsewhere (another thread): `file`
    // is where it was looked for, `loadFailure` what the load threw (null: it
    // loaded). Reports and rethrows that as musicSetup would have.
    void musicSetup(Player& player, const platform::DataFileSearch& file, const std::exception_ptr& loadFailure,
                    TickHook preTickHook, void* preTickData, PlayerDevice device);
    void musicStart(Player& player);   // throws MikModException; nothing without a module
    // After musicSetup threw for the module: the file and why, as its line on stderr said.
    const std::string& musicLoadFailure() const { return loadFailureText; }
    void musicStop(Player& player);

    // Which player onPlayerTick reads (musicSetup links it; tests may link directly).
    void linkPlayer(Player& player) { linkedPlayer = &player; }

private:
    struct ChannelEntry {
        std::atomic<std::uint8_t> instrument{0}, level{0}, note{0}, mask{0};   // as ChannelState
    };
    // What one tick captured, waiting for its time (delayed picture only).
    struct TickState {
        std::int32_t dueMs;
        bool rowZero;   // the tick ran while the last captured row was 0
        bool newRow;
        std::int32_t row, position, count;
        std::uint8_t instrument[64], note[64], mask[64];
    };
    static constexpr std::uint32_t queuedTicks = 256;   // over a second of ticks at the fastest tempo
    void queueTick(int delayMs);
    void apply(const TickState& tick);

    ChannelEntry ChannelSnapshot[64];
    std::atomic<std::int32_t> channelCount{0};   // MusicFrame::channelCount
    std::string loadFailureText;                 // musicLoadFailure
    std::atomic<std::int32_t> ringSegments{0};   // MusicFrame::ringSegments
    std::atomic<std::int32_t> songPosition{0}, songRow{0};
    std::int32_t clockNow = 0, clockPrevious = 0;   // ms; main thread only
    Player* linkedPlayer = nullptr;
    std::atomic<int> pictureDelayMs{0};
    TickState pending[queuedTicks];
    std::atomic<std::uint32_t> pendingHead{0}, pendingTail{0};   // written by the mixer, by the main thread
    int mixerRow = 0;                                            // the last row captured or queued; mixer thread only
};

// The post-tick hook: static_cast<MusicLink*>(userData)->onPlayerTick().
void onPlayerTickAdapter(void* userData);
