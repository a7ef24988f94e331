// music_link.h -- the music state the show reads, and what moves it: tick capture, frame clock, level decay
//
// The mixer thread writes the atomics in onPlayerTick (through the post-tick
// hook); the main thread reads them while drawing and lowers the levels in
// decayLevels. Every shared value is one relaxed atomic of its own width: no
// locks, and a frame may see values of two different ticks. clockNow and
// clockPrevious belong to the main thread alone. No GL, no window: a MusicLink
// can be driven by an offline Player in tests.
#pragma once

#include "player/player.h"

#include <atomic>
#include <cstdint>

struct ChannelEntry {
    std::atomic<std::uint8_t> instrument{
        0};                               // instrument (or sample) number of the channel's latest event that named one
    std::atomic<std::uint8_t> level{0};   // 255 when captured, lowered by decayLevels, never below 0
    std::atomic<std::uint8_t> note{0};    // note of the latest event that carried one (0..119, 254 cut, 255 off)
    std::atomic<std::uint8_t> mask{0};    // RowCell mask of the captured event (bits 0..3)
};

class MusicLink {
public:
    MusicLink();   // all zero, then clockNow = platform::showTime()

    ChannelEntry ChannelSnapshot[64];
    std::atomic<std::int32_t> channelCount{0};      // usedVoices at the last captured row, 0..64
    std::atomic<std::int32_t> ringSegments{0};      // >= channelCount after a capture; falls by 1 per tick on row 0
    std::int32_t clockNow = 0, clockPrevious = 0;   // ms, wrapping 32-bit clock; main thread only
    std::atomic<std::int32_t> songPosition{0}, songRow{0};   // at the last captured row

    // Mixer thread, after every tick: captures the Module's state on each row
    // with a new number. Does nothing while no player is linked.
    void onPlayerTick();
    // Main thread, start of every frame.
    void sampleClock();
    // Main thread, end of every frame: lowers levels 0..ringSegments-1 by
    // (clockNow - clockPrevious) / 2, each in one compare-and-exchange.
    void decayLevels();

    // Main thread: load "mz-lu.it" (the working directory first, then the
    // installed data, demo/show_files.h), the device given (the show: DeviceDirect,
    // or DeviceNone without sound), loop 0, pre-tick hook as
    // given, post-tick hook onPlayerTickAdapter with this as data. Links the
    // player. Throws MikModException, after a line on stderr naming the file.
    void musicSetup(Player& player, TickHook preTickHook, void* preTickData, PlayerDevice device = DeviceDirect);
    void musicStart(Player& player);   // throws MikModException; nothing without a module
    void musicStop(Player& player);

    // Which player onPlayerTick reads (musicSetup links it; tests may link directly).
    void linkPlayer(Player& player) { linkedPlayer = &player; }

private:
    Player* linkedPlayer = nullptr;
};

// The post-tick hook: static_cast<MusicLink*>(userData)->onPlayerTick().
void onPlayerTickAdapter(void* userData);
