// SPDX-License-Identifier: MIT
// player_music.h -- the show's Player rendering offline for a capture
//
// startCapture starts the Player without a sound device and measures the
// song once with the tick hooks switched off (for the progress line and to
// find where the start position begins; a measure given instead is taken as
// it stands: a parallel capture's workers get their coordinator's), then
// starts it again from the song's beginning. A capture from a later position
// runs the show's frames before it with the music in lockstep and the hooks
// on, undrawn, so that the show's whole state (the music's, the clocks', the
// GL's) is there what it is when the show plays from the start; the music
// before the capture's first frame goes unheard (startSample). The capture's
// music ends where SongEnd says (song_end.h): at the song's end, the show's
// end position or where the song first repeats, and within an hour. Main
// thread only.
#pragma once

#include "capture/capture_options.h"
#include "capture/offline_music.h"
#include "capture/song_end.h"

#include <functional>

class Module;
class Player;

class PlayerMusic final : public OfflineMusic {
public:
    // A song is followed for at most this many sample frames (an hour).
    static constexpr std::uint64_t limitFrames = std::uint64_t(mixingRate) * 60 * 60;

    // endPosition: the song position at which the show ends. interrupted is
    // asked between ticks while the song is measured and the start position
    // sought (default: a SIGINT or SIGTERM arrived, interrupt.h).
    PlayerMusic(Player& player, int startPosition, int endPosition, std::function<bool()> interrupted = {},
                std::optional<SongMeasure> measured = {});

    std::size_t startCapture(std::vector<std::int16_t>& appendTo) override;
    std::size_t renderTick(std::vector<std::int16_t>& appendTo) override;
    int position() const override;
    int row() const override;
    std::optional<std::uint64_t> lengthFrames() const override { return length; }
    std::uint64_t startSample() const override { return measured ? measured->samplesBeforeStart : 0; }
    SongEnd::Reason endReason() const { return end.reason(); }
    std::optional<SongMeasure> measure() const { return measured; }   // after startCapture

private:
    SongMeasure measureSong(Module& module);   // the silent pass over the whole song
    // One tick with the hooks as they are; 0 (the samples taken back) when it is past the end.
    std::size_t step(std::vector<std::int16_t>& appendTo);

    Player& player;
    int startPosition;
    std::function<bool()> interrupted;
    SongEnd end;
    std::uint64_t played = 0;   // sample frames since the song's start
    std::optional<std::uint64_t> length;
    std::optional<SongMeasure> measured;
};
