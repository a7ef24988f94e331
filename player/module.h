// SPDX-License-Identifier: MIT
// module.h -- the loaded song: its playback state, position, row and row cells
//
// A Module is made by Player::loadModule and played by the Player's mixer
// thread (or by Player::renderTick offline). Positions are indices into the
// module's order list (0-based); entries 254 are passed over forwards and 255
// ends the song. Rows, row cells and the end of the song follow our own
// reading of the pattern data; libxmp renders the sound one tick at a time.
#pragma once

#include "player/it_reader.h"
#include "player/played_rows.h"
#include "player/player_types.h"
#include "player/xmp_handle.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

class Module {
    struct Key {   // only the Player makes modules
        friend class Player;

    private:
        Key() = default;
    };

public:
    // `file` is the module's bytes, read for the mixing rules it was written for (see mix_level.h).
    Module(Key, ItStructure structure, XmpHandle handle, std::span<const std::uint8_t> file);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // What libxmp holds of the decoded samples, in bytes (ItStructure::decodedSampleBytes).
    std::uint64_t decodedSampleBytes() const { return song.decodedSampleBytes; }

    // Any thread. 0 whenever the module is not playing.
    int currentPosition() const { return position.load(std::memory_order_relaxed); }
    int currentRow() const { return row.load(std::memory_order_relaxed); }
    // True once the song ended with loop off: at the end of the order list, or
    // on entering a row it had already played (other than by a pattern loop;
    // played_rows.h), from where it would repeat for ever. A jump request
    // starts that count afresh. False again after a new start.
    bool isFinished() const { return finished.load(std::memory_order_relaxed); }

    // Mixer thread (inside a tick hook): voices still sounding, counted before
    // this tick's new notes, at most `voices`.
    int usedVoices() const { return voicesInUse.load(std::memory_order_relaxed); }
    // Mixer thread (inside a tick hook): 64 cells, refilled at the start of every row.
    const RowCell* rowCells() const { return cells.data(); }

    // Main thread, only while playing: silence every voice at once and ask for
    // a jump to the next (previous) position, taken at the next row boundary.
    // Requests made within one row replace each other; previousPosition at
    // position 0 cancels a pending request instead.
    void nextPosition();
    void previousPosition();

private:
    friend class Player;

    struct Options {
        int rate = 44100;
        bool stereo = true;
        bool interpolate = true;
        int voices = 32;
        bool loop = true;
    };
    struct TickAudio {
        const std::int16_t* samples;   // interleaved, `channels` per frame; valid until the next tick
        std::size_t frames;
    };

    // The mixer side, used by Player on one thread at a time.
    void begin(const Options& chosen);   // throws MikModException
    void end();
    TickAudio tick();
    void setVolume(int percent);          // the player's volume, 0..200 %, on top of the module's mix level
    int mixerVolume(int percent) const;   // what libxmp is given for it
    void setMixerVolume(int value);       // gives libxmp that volume
    std::uint32_t nextTickFrames() const;
    int channelCount() const { return outputChannels; }

    static constexpr int NoJump = -1;
    static constexpr int SongEnd = -1;

    int resolve(int start, bool request) const;   // first playable entry from start, or SongEnd
    const ItPattern* patternAt(int pos) const;
    bool orderChanged(int fromPos, int fromRow, int toPos, int toRow) const;
    int jumpTargetIn(int pos, int row) const;   // order of the last B command in that row, or NoJump
    bool loopsBackIn(int pos, int row) const;   // an SBx with x > 0 in that row
    void enterRow(int pos, int newRow);
    void finish(int lastRow);
    void repositionAndReplay(int target, const xmp_frame_info& now);
    TickAudio silence();

    // The steps of tick. The bool ones are false when the song finished on the row.
    void silenceOnRequest();                          // a silence request cuts every voice; quiet until the next row
    bool startRow(int fromPos, int fromRow);          // libxmp began a row: the order-list rules, then its cells
    bool takeJumpRequest(int request, int fromRow);   // a pending request, taken at this row boundary
    bool followOrderList(int fromPos, int fromRow);   // libxmp left the entry: the row's B, the next one, or the end
    bool firstTimeHere(int fromRow);                  // loop off: a row played before ends the song
    TickAudio renderedAudio();                        // libxmp's samples at full level, or quiet while muted

    ItStructure song;
    XmpHandle xmp;
    double levelGain;     // the module's own mix level, as a factor on libxmp's level (see mix_level.h)
    int trackCount = 0;   // libxmp's pattern channels

    std::atomic<int> position{0}, row{0};
    std::atomic<bool> finished{false}, playing{false};
    std::atomic<int> voicesInUse{0};
    std::atomic<int> jumpRequest{NoJump};
    std::atomic<bool> silenceRequest{false};
    std::array<RowCell, 64> cells{};

    // Mixer thread only.
    Options options;
    int outputChannels = 2;
    bool rowsStarted = false;
    bool muted = false;   // after a silence request, until the next row
    int lastVirtualUsed = 0;
    int tempo = 125;
    int appliedVolume = 100;
    PlayedRows played;   // loop off: the rows since the start or the last jump request
    xmp_frame_info frame{};
    std::array<std::int16_t, 2 * XMP_MAX_FRAMESIZE> quiet{};
    std::array<std::int16_t, 2 * XMP_MAX_FRAMESIZE> leveled{};   // the tick's samples at full level
};
