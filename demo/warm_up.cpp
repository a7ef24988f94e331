// SPDX-License-Identifier: MIT
// warm_up.cpp -- the later scenes drawn unseen during the titles, every GL state put back
#include "demo/warm_up.h"

#include "data/show_contract.h"
#include "demo/timeline.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

namespace {

// Both faces' material, as glMaterial sets it.
struct SavedMaterial {
    static constexpr GLenum faces[] = {GL_FRONT, GL_BACK};
    static constexpr GLenum colours[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    GLfloat colour[2][4][4] = {};
    GLfloat shininess[2] = {};

    static SavedMaterial read()
    {
        SavedMaterial m;
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < 4; ++c)
                glGetMaterialfv(faces[f], colours[c], m.colour[f][c]);
            glGetMaterialfv(faces[f], GL_SHININESS, &m.shininess[f]);
        }
        return m;
    }
    void apply() const
    {
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < 4; ++c)
                glMaterialfv(faces[f], colours[c], colour[f][c]);
            glMaterialf(faces[f], GL_SHININESS, shininess[f]);
        }
    }
};

}   // namespace

SceneWarmUp::CarriedState SceneWarmUp::CarriedState::read()
{
    CarriedState state;
    state.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    state.fog = glIsEnabled(GL_FOG) == GL_TRUE;
    state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    state.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    state.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC, &state.blendSource);
    glGetIntegerv(GL_BLEND_DST, &state.blendDestination);
    return state;
}

void SceneWarmUp::CarriedState::apply() const
{
    const auto set = [](GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); };
    set(GL_BLEND, blend);
    set(GL_FOG, fog);
    set(GL_DEPTH_TEST, depthTest);
    set(GL_LIGHTING, lighting);
    set(GL_CULL_FACE, cullFace);
    glBlendFunc(static_cast<GLenum>(blendSource), static_cast<GLenum>(blendDestination));
}

void SceneWarmUp::step(const EffectContext& context)
{
    constexpr int steps = 2 * (show::lastPosition + 1 - show::fogScene);
    if (next < 0) {
        carried = CarriedState::read();   // the titles' state, as the first scene after them meets it
        next = 0;
    }
    if (next >= steps)
        return;
    const int position = show::fogScene + next / 2;
    ++next;

    // Everything the scene changes is put back afterwards; nothing reaches
    // the picture. The material is kept apart as well: Mesa's attribute
    // stack does not give the shininess back.
    const SavedMaterial material = SavedMaterial::read();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    carried.apply();
    // Struck channels (and some silent ones) mid-pattern, so that every
    // shape of the scene is drawn: the titles' own music may have none.
    MusicFrame struck = context.music;
    struck.row = 64;
    struck.channelCount = std::max(struck.channelCount, 8);
    struck.ringSegments = std::max(struck.ringSegments, struck.channelCount);
    for (int k = 0; k < struck.channelCount; ++k)
        struck.channels[k] = {
            .instrument = 1, .level = static_cast<std::uint8_t>(k % 2 ? 0 : 255), .note = 60, .mask = 1};
    glLoadIdentity();
    drawBackdrop(position);
    drawScene({struck, context.font, context.dinosaur, context.helicopter}, static_cast<unsigned>(position));
    carried = CarriedState::read();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    material.apply();
}
