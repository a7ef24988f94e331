// SPDX-License-Identifier: MIT
// effects_rings.cpp -- the channel ring and the wave ring
//
// Both are triangle strips built in immediate mode every frame. A strip lists,
// for each angle, the vertex on the first edge and then the one on the second;
// when the second edge lies farther out the triangles wind counter-clockwise
// seen from +z and face the viewer. Each vertex carries the normal (x, y, 1),
// which GL_NORMALIZE turns into a unit normal leaning outward.
#include "demo/effects.h"

#include "demo/angles.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

namespace {

using angles::twoPi;

// One strip vertex at angle theta (radians) and radius r, with its normal.
void ringVertex(double theta, double r)
{
    const float x = static_cast<float>(std::cos(theta) * r);
    const float y = static_cast<float>(std::sin(theta) * r);
    glNormal3f(x, y, 1.0f);
    glVertex2f(x, y);
}

}   // namespace

// One segment per channel: segment i spans 360·i/ringSegments to
// 360·(i+1)/ringSegments degrees in 1° steps, the last step not passing the
// end. Its band lies between 1 + note/255 − level/510 and
// 1 + note/255 − level/1020, so it is level/1020 wide and vanishes at level 0.
// channelCount and ringSegments come from the frame's music snapshot, so they
// hold still while the ring is drawn. A ringSegments of 0 or less steps no
// angle. Leaves the current colour at the last channel's.
void drawChannelRing(const EffectContext& context)
{
    const MusicFrame& music = context.music;
    glFrontFace(GL_CCW);
    constexpr int entries = static_cast<int>(sizeof music.channels / sizeof music.channels[0]);
    for (int i = 0; i < music.channelCount && i < entries; ++i) {
        const ChannelState& entry = music.channels[i];
        const int n = entry.note;
        const int v = entry.level;
        const int s = entry.instrument;

        glBegin(GL_TRIANGLE_STRIP);
        glColor4ub(static_cast<GLubyte>(n), static_cast<GLubyte>(v), static_cast<GLubyte>(s * 32),
                   static_cast<GLubyte>(v));
        const int segments = music.ringSegments;
        if (segments > 0) {
            // The products with 360 come first, so segment ends that are whole
            // degrees are exact and their last step is drawn.
            float a = static_cast<float>(360.0 * i / segments);
            for (;;) {
                if (360.0 * (i + 1) / segments < a)
                    break;
                const double r1 = 1.0 + n / 255.0 - v / 510.0;
                const double r2 = 1.0 + n / 255.0 - v / 1020.0;
                const double theta = a * twoPi / 360.0;
                ringVertex(theta, r1);
                ringVertex(theta, r2);
                a += 1.0f;
            }
        }
        glEnd();
    }
}

// A closed strip of 361 angle steps (0° to 360° inclusive) between the wavy
// circles w + radius and w + radius·widthFactor, w = sin(2π·p + lobes·θ) with
// p the phase within the current second. widthFactor above 1 faces +z, 1 has
// no area, below 1 faces −z. Draws in the caller's colour.
void drawWaveRing(const EffectContext& context, int lobes, float widthFactor, float radius)
{
    const float p = static_cast<float>((context.music.clock % 1000) / 1000.0);
    glBegin(GL_TRIANGLE_STRIP);
    for (float a = 0.0f; a <= 360.0f; a += 1.0f) {
        const double theta = a * twoPi / 360.0;
        const double w = std::sin(twoPi * p + lobes * theta);
        ringVertex(theta, w + radius);
        ringVertex(theta, w + static_cast<double>(radius) * widthFactor);
    }
    glEnd();
}
