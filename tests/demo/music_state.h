// SPDX-License-Identifier: MIT
// music_state.h -- puts a Demo's music state back to silence for the next test case
#pragma once

#include "demo/music_link.h"

inline void clearMusicState(MusicLink& music)
{
    for (ChannelEntry& e : music.ChannelSnapshot) {
        e.instrument = 0;
        e.level = 0;
        e.note = 0;
        e.mask = 0;
    }
    music.channelCount = 0;
    music.ringSegments = 0;
    music.songPosition = 0;
    music.songRow = 0;
    music.clockNow = 0;
    music.clockPrevious = 0;
}
