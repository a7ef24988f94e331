// player_music.h -- the show's Player rendering offline for a capture
//
// startCapture starts the Player without a sound device, measures the song
// once with the tick hooks switched off (for the progress line and to find
// the start position), starts it again and, for a start position above 0,
// runs the ticks before that position with the hooks on, so the show's music
// state is what it would be there. Main thread only.
#pragma once

#include "demo/capture/offline_music.h"

class Player;

class PlayerMusic final : public OfflineMusic {
public:
    // endPosition: the song position at which the show ends (it ends earlier when the song finishes).
    PlayerMusic(Player& player, int startPosition, int endPosition);

    std::size_t startCapture(std::vector<std::int16_t>& appendTo) override;
    std::size_t renderTick(std::vector<std::int16_t>& appendTo) override;
    int position() const override;
    int row() const override;
    std::uint64_t lengthFrames() const override { return length; }

private:
    Player& player;
    int startPosition;
    int endPosition;
    std::uint64_t length = 0;
};
