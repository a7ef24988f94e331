// SPDX-License-Identifier: MIT
// effects_meshes.cpp -- the effects built on meshes and text: pulsing title,
// dinosaur, helicopter, helicopter scene
//
// The meshes, glyphs and spheres come from display lists. Light positions are
// handed over in the current modelview's coordinates (w = 1: positional). The
// clock, row, position and levels are the frame's music snapshot.
#include "demo/effects.h"

#include "data/show_contract.h"
#include "demo/angles.h"
#include "render/solid_sphere.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using angles::pi;
using angles::twoPi;

// The light's wandering position: (2 cos(t/2000), 2 cos(t/1000), 2 sin(t/3000) + zOffset).
void wanderingLight(std::int32_t t, double zOffset, float out[4])
{
    out[0] = static_cast<float>(2.0 * std::cos(t / 2000.0));
    out[1] = static_cast<float>(2.0 * std::cos(t / 1000.0));
    out[2] = static_cast<float>(2.0 * std::sin(t / 3000.0) + zOffset);
    out[3] = 1.0f;
}

// Part k of a mesh is its display list listBase + k. Names the mesh does not
// own (no lists, or k beyond its parts) are skipped, so they never reach
// another object's lists.
void callPart(const MeshModel& mesh, int k)
{
    if (mesh.listBase != 0 && k >= 0 && k < mesh.partCount)
        glCallList(mesh.listBase + static_cast<GLuint>(k));
}

constexpr int eyeVertices[] = {show::dinosaurRightEye, show::dinosaurLeftEye};   // the higher last

}   // namespace

// Squeezes the text horizontally by the row (100 − row, at least 1) and pulses
// its height once a second, then draws the channel ring under a further
// horizontal stretch of 2.5. The scales stay on the modelview for the caller.
void drawPulsingTitle(const EffectContext& context, const char* text)
{
    const std::int32_t t = context.music.clock;
    float light[4];
    wanderingLight(t, 10.0, light);
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    const std::int64_t squeeze = std::max<std::int64_t>(100 - static_cast<std::int64_t>(context.music.row), 1);
    glScalef(static_cast<float>(squeeze), static_cast<float>(2.0 + std::cos(twoPi * (t % 1000) / 1000.0)), 1.0f);
    if (context.font && text)
        context.font->drawCentered(text);
    glScalef(2.5f, 1.0f, 1.0f);
    drawChannelRing(context);
}

// The green dinosaur with two white eyes; the black pupils turn from the
// model's −y (level 0 of the snare channel) to its +z (level 255). A model
// without both eye vertices (a failed load) is drawn without eyes.
void drawDinosaur(const EffectContext& context)
{
    MeshModel& dinosaur = context.dinosaur;
    glPushMatrix();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(10.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(-5.0f, 0.0f, 0.0f, 1.0f);
    glScalef(0.02f, 0.02f, 0.02f);

    const int level = context.music.channels[show::channelSnare].level;
    const float pupilY = static_cast<float>(-3.0 * std::cos(pi * level / 510.0));
    const float pupilZ = static_cast<float>(3.0 * std::sin(pi * level / 510.0));
    // Eyes need both eye vertices; a smaller model (a failed load) has none.
    const std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(std::max(dinosaur.vertexCount, 0)),
                                                        dinosaur.vertices.size() / 3);
    if (available > static_cast<std::size_t>(eyeVertices[1])) {
        for (const int k : eyeVertices) {
            const float* eye = &dinosaur.vertices[3 * static_cast<std::size_t>(k)];
            glPushMatrix();
            glTranslatef(eye[0], eye[1], eye[2]);
            glColor4ub(255, 255, 255, 255);
            drawSolidSphere(3.0);
            glTranslatef(0.0f, pupilY, pupilZ);
            glColor4ub(0, 0, 0, 255);
            drawSolidSphere(1.0);
            glPopMatrix();
        }
    }

    glColor4ub(64, 128, 32, 255);
    dinosaur.draw(0);
    glPopMatrix();
}

// The body parts in dark greys, then the rotor three times, 10°
// apart with rising alpha, blended over each other: ten turns a second.
// The caller's blend enable and factors are restored; shininess stays 20.
void drawHelicopter(const EffectContext& context)
{
    const MeshModel& helicopter = context.helicopter;
    glFrontFace(GL_CCW);
    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glMaterialf(GL_FRONT, GL_SHININESS, 5.0f);
    glScalef(0.1f, 0.1f, 0.1f);

    glColor4ub(16, 16, 16, 255);
    for (const int k : {show::heliFuselage, show::heliCowling, show::heliTailBoom, show::heliSkids})
        callPart(helicopter, k);
    glColor4ub(32, 32, 32, 255);
    callPart(helicopter, show::heliMast);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
    glColor4ub(0, 0, 0, 255);
    callPart(helicopter, show::heliCanopy);

    glMaterialf(GL_FRONT, GL_SHININESS, 20.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    constexpr int rotor = show::heliRotor;
    glColor4ub(32, 32, 32, 64);
    glRotatef(static_cast<float>(((context.music.clock % 1000) * 3600) / 1000.0), 0.0f, 0.0f, 1.0f);
    callPart(helicopter, rotor);
    glRotatef(10.0f, 0.0f, 0.0f, 1.0f);
    glColor4ub(32, 32, 32, 128);
    callPart(helicopter, rotor);
    glRotatef(10.0f, 0.0f, 0.0f, 1.0f);
    glColor4ub(32, 32, 32, 192);
    callPart(helicopter, rotor);

    glPopAttrib();
    glPopMatrix();
}

// An unlit helicopter flying with the light, the channel ring half a unit
// behind the origin and, by the parity of the song position, "TAVI RULK" in
// orange-red (odd) or "QUANDREL" in green (even), with the row as alpha.
// Leaves blending on with GL_ONE, GL_DST_ALPHA for the scenes after it.
void drawHelicopterScene(const EffectContext& context)
{
    const MusicFrame& music = context.music;
    const float ambientDiffuse[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    const float specular[4] = {0.9f, 0.9f, 0.9f, 0.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, ambientDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);

    float light[4];
    wanderingLight(music.clock, 2.0, light);
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_DST_ALPHA);

    glPushMatrix();
    glDisable(GL_LIGHTING);
    glColor4ub(255, 255, 255, 128);
    glTranslatef(light[0], light[1], light[2]);
    glScalef(0.1f, 0.1f, 0.1f);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    drawHelicopter(context);
    glEnable(GL_LIGHTING);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -0.5f);
    drawChannelRing(context);
    glPopMatrix();

    glDisable(GL_CULL_FACE);
    const std::int32_t position = music.position;
    const auto alpha = static_cast<GLubyte>(music.row);
    const bool odd = position % 2 != 0;
    if (odd)
        glColor4ub(192, 64, 32, alpha);
    else
        glColor4ub(64, 192, 32, alpha);
    if (context.font)
        context.font->drawCentered(odd ? "TAVI RULK" : "QUANDREL");
    glEnable(GL_CULL_FACE);
}
