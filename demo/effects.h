// SPDX-License-Identifier: MIT
// effects.h -- the effects the show's scenes are built from, each a function of what it draws from
//
// Every effect draws in immediate mode or from display lists into the
// current GL state, in the caller's modelview, and animates from the frame's
// music snapshot alone (the clock, the position, the row, the levels), never
// from the music link. Main thread, with the context current.
#pragma once

#include "demo/music_link.h"
#include "render/mesh_model.h"
#include "render/outline_font.h"

// What an effect draws from: the frame's music snapshot, the font and the
// meshes. The Demo hands one out per frame (Demo::effectContext); the
// warm-up draws with a snapshot of its own.
struct EffectContext {
    const MusicFrame& music;   // this frame's music
    OutlineFont* font;         // every text of the show; null: no text is drawn
    MeshModel& dinosaur;       // "dino.obj", centred
    MeshModel& helicopter;     // "heli.obj", as modelled
};

// The rings (effects_rings.cpp): the channel ring, one band per channel
// under the frame's channel count; a closed wave ring of `lobes` waves
// between the radii radius and radius * widthFactor.
void drawChannelRing(const EffectContext& context);
void drawWaveRing(const EffectContext& context, int lobes, float widthFactor, float radius);

// The three flower fans around the origin, wobbling around baseRadius (effects_flowers.cpp).
void drawFlowerA(const EffectContext& context, int baseRadius);
void drawFlowerB(const EffectContext& context, int baseRadius);
void drawFlowerC(const EffectContext& context, int baseRadius);

// The effects of meshes and text (effects_meshes.cpp): the title squeezed by
// the row over the channel ring, the dinosaur with its eyes, the helicopter
// with its rotor, and the helicopter scene (the helicopter flying with the
// light, the ring and the production's name).
void drawPulsingTitle(const EffectContext& context, const char* text);
void drawDinosaur(const EffectContext& context);
void drawHelicopter(const EffectContext& context);
void drawHelicopterScene(const EffectContext& context);
