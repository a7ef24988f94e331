// SPDX-License-Identifier: MIT
// timeline.h -- the show's scenes: the backdrop, and one scene per song position
//
// Both draw into the current GL state and modelview, from the frame's music
// snapshot alone (demo/effects.h); the frame around them is the Demo's
// (beginFrame, endFrame). Main thread, with the context current.
#pragma once

#include "demo/effects.h"

// The lit quad behind everything, tinted by the song position.
void drawBackdrop(int position);

// The scene of the song position: a word scene or steps of its own, built
// from the effects; past the last scene (or negative) the default scene.
void drawScene(const EffectContext& context, unsigned position);
