// SPDX-License-Identifier: MIT
// music_state.h -- sets a Demo's music state for a test case, through its music link's one door
#pragma once

#include "demo/demo.h"

#include <functional>

// Silence: every channel, the position, the row and the clocks zero, in the
// link and in the frame's snapshot.
inline void clearMusicState(Demo& demo)
{
    demo.musicLink().publish(MusicFrame{});
    demo.takeMusicFrame();
}

// Changes the music state as it stands and makes it the frame's snapshot, so
// an effect drawn on its own (without beginFrame) reads it too.
inline void changeMusic(Demo& demo, const std::function<void(MusicFrame&)>& change)
{
    MusicFrame state = demo.musicLink().musicFrame();
    change(state);
    demo.musicLink().publish(state);
    demo.takeMusicFrame();
}
