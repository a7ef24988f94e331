// SPDX-License-Identifier: MIT
// effects_flowers.cpp -- the three flower fans
//
// Each flower is a triangle fan around the origin in the plane z = 0: the
// centre, then 101 rim vertices at θ = i·2π/100 (the last on top of the
// first), at a radius R(θ, p) that wobbles around baseRadius. p is the phase
// within the current ten seconds of the clock. Rim normals are (x, y,
// baseRadius); GL_NORMALIZE makes them unit length. Drawn in the caller's
// colour, immediate mode.
#include "demo/effects.h"

#include "demo/angles.h"

#include <GL/gl.h>

#include <cmath>

namespace {

using angles::pi;
using angles::twoPi;

// The fan for one rim function rim(theta, p, n) → radius.
template <typename Rim>
void drawFlower(std::int32_t clockNow, int baseRadius, Rim rim)
{
    const float p = static_cast<float>((clockNow % 10000) / 10000.0);
    const int n = baseRadius;
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    for (int i = 0; i <= 100; ++i) {
        const double theta = i * twoPi / 100.0;
        const double r = rim(theta, static_cast<double>(p), n);
        const float x = static_cast<float>(std::cos(theta) * r);
        const float y = static_cast<float>(std::sin(theta) * r);
        glNormal3f(x, y, static_cast<float>(n));
        glVertex2f(x, y);
    }
    glEnd();
}

}   // namespace

void drawFlowerA(const EffectContext& context, int baseRadius)
{
    drawFlower(context.music.clock, baseRadius, [](double theta, double p, int n) {
        return n + 0.5 * std::sin(10.0 * pi * p) + 0.75 * std::sin(5 * theta) * std::cos(twoPi * p) +
               0.5 * std::cos(3 * theta) * std::sin(8.0 * pi * p) +
               0.25 * std::sin(8 * theta) * std::sin(20.0 * pi * p);
    });
}

void drawFlowerB(const EffectContext& context, int baseRadius)
{
    drawFlower(context.music.clock, baseRadius, [](double theta, double p, int n) {
        return n + 0.5 * std::sin(20.0 * pi * p + 3 * theta) +
               (0.2 + 0.1 * std::cos(8.0 * pi * p)) * std::sin(13 * theta);
    });
}

void drawFlowerC(const EffectContext& context, int baseRadius)
{
    drawFlower(context.music.clock, baseRadius, [](double theta, double p, int n) {
        return n + 0.25 * std::sin(twoPi * p + 6 * theta) * std::sin(5.0 * pi * p) +
               0.5 * std::sin(8 * theta) * std::sin(10.0 * pi * p) +
               0.25 * std::sin(16 * theta) * std::sin(20.0 * pi * p);
    });
}
