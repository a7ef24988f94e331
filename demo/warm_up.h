// SPDX-License-Identifier: MIT
// warm_up.h -- the later scenes drawn unseen while the titles play, so that their GL states are met early
//
// The real-time show meets each state the later scenes draw with once while
// the titles play, one scene a frame after the frame's own drawing,
// scissored to nothing: a software renderer compiles its code for a new
// state on first use, which would stall that scene's first frame. Each scene
// is drawn twice, from the state the scene before leaves and from its own,
// as the show meets it. Main thread, with the context current.
#pragma once

#include "demo/effects.h"

class SceneWarmUp {
public:
    // The next scene, drawn from the font and meshes of `context` and its
    // music with struck channels; every GL state it changes is put back and
    // nothing reaches the picture. Nothing once every scene was drawn twice.
    void step(const EffectContext& context);

private:
    // The GL state a scene leaves for the next frame.
    struct CarriedState {
        bool blend = false, fog = false, depthTest = false, lighting = false, cullFace = false;
        int blendSource = 0, blendDestination = 0;
        static CarriedState read();
        void apply() const;
    };
    int next = -1;          // step k draws position fogScene + k / 2; -1: not begun
    CarriedState carried;   // what the scene drawn in the step before left
};
