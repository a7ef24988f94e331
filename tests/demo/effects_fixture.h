// SPDX-License-Identifier: MIT
// effects_fixture.h -- a windowed Demo with a known camera, and GL feedback capture
//
// One Demo (and so one window and GL context) serves every test of the
// binary. Each test starts from an orthographic view of the square
// [-5, 5] × [-5, 5] on a 256 × 256 viewport, identity modelview, lighting,
// culling and blending off, so fed-back window coordinates map straight back
// to the effect's own coordinates.
#pragma once

#include "demo/demo.h"
#include "music_state.h"   // changeMusic: the music state an effect reads

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct FedVertex {
    double x, y, z;     // object coordinates (identity modelview)
    float r, g, b, a;   // the vertex colour
};

struct Feedback {
    std::vector<std::array<FedVertex, 3>> triangles;   // polygons, fanned into triangles
    std::vector<FedVertex> points;
    std::vector<float> passThrough;   // glPassThrough tokens in order
    int lines = 0;
    bool overflow = false;
};

class EffectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;   // the view above, music state zero, clock 0

    // Runs draw in feedback mode and collects what reaches the rasteriser
    // (after culling).
    static Feedback capture(const std::function<void()>& draw);
    // RGBA bytes of the viewport square, bottom row first.
    static std::vector<std::uint8_t> readSquare();
    // Pixel of the viewport square at object coordinates (x, y).
    static std::array<int, 4> pixelAt(const std::vector<std::uint8_t>& square, double x, double y);

    // What the effects draw from: the Demo's music snapshot, font and meshes.
    static EffectContext effects() { return demo->effectContext(); }

    static constexpr int side = 256;
    static constexpr double half = 5.0;   // the square shows [-half, half]²
    static std::unique_ptr<Demo> demo;
};

// Signed area of a triangle in the xy plane (positive: counter-clockwise).
double signedArea(const std::array<FedVertex, 3>& t);
