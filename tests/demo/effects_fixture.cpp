// SPDX-License-Identifier: MIT
// effects_fixture.cpp -- the shared Demo window and the feedback decoder
#include "effects_fixture.h"

#include "platform/dialogs.h"
#include "platform/display.h"

#include <cmath>

// Shares one Demo, and so one GL context, between the tests of a suite, and turns what they draw
// into data to check. SetUp puts the GL state back to a known start before each test, since
// changes would otherwise carry over. A test then either passes its drawing to capture, which
// decodes OpenGL feedback into triangles, points and lines, or draws normally and reads colours
// through readSquare and pixelAt. Both routes rely on the viewport and projection from SetUp to
// convert between pixels and drawing units.
std::unique_ptr<Demo> EffectsTest::demo;

void EffectsTest::SetUpTestSuite()
{
    // Set before the Demo is constructed, so that requests made during construction are already
    // answered and full screen is refused.
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer::Yes; });
    platform::setDisplayModeHandler([](const platform::DisplayMode&) { return false; });
    if (!demo)
        demo = std::make_unique<Demo>(640, 480);
}

void EffectsTest::TearDownTestSuite()
{
    demo.reset();
    platform::setDialogHandler({});
    platform::setDisplayModeHandler({});
}

void EffectsTest::SetUp()
{
    ASSERT_TRUE(demo);
    clearMusicState(*demo);

    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glColor4ub(255, 255, 255, 255);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Feedback EffectsTest::capture(const std::function<void()>& draw)
{
    // The buffer must be registered before feedback mode is entered. A triangle takes 23 floats
    // (token, count, three vertices of 7), so about 45,000 fit.
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);

    Feedback out;
    // OpenGL returns a negative count when the buffer was too small; nothing is decoded then.
    if (used < 0) {
        out.overflow = true;
        return out;
    }
    std::size_t k = 0;
    auto vertex = [&]() {
        FedVertex v;
        // Undoes the viewport mapping: 0 becomes -half, side / 2 becomes 0. Depth stays in window
        // range.
        v.x = buffer[k] / side * 2.0 * half - half;
        v.y = buffer[k + 1] / side * 2.0 * half - half;
        v.z = buffer[k + 2];
        v.r = buffer[k + 3];
        v.g = buffer[k + 4];
        v.b = buffer[k + 5];
        v.a = buffer[k + 6];
        k += 7;
        return v;
    };
    while (k < static_cast<std::size_t>(used)) {
        const auto token = static_cast<GLint>(buffer[k++]);
        switch (token) {
        case GL_POLYGON_TOKEN: {
            const int n = static_cast<int>(buffer[k++]);
            std::vector<FedVertex> polygon;
            for (int i = 0; i < n; ++i)
                polygon.push_back(vertex());
            // Splits the convex polygon into a fan: four vertices give 0-1-2 and 0-2-3, keeping
            // the winding.
            for (int i = 1; i + 1 < n; ++i)
                out.triangles.push_back({polygon[0], polygon[i], polygon[i + 1]});
            break;
        }
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            out.points.push_back(vertex());
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            // Both ends are read only to move k on to the next token.
            vertex();
            vertex();
            ++out.lines;
            break;
        case GL_PASS_THROUGH_TOKEN:
            out.passThrough.push_back(buffer[k++]);
            break;
        default:
            // An unknown token has no known length, so decoding stops with what was gathered so
            // far.
            ADD_FAILURE() << "unknown feedback token " << token;
            return out;
        }
    }
    return out;
}

std::vector<std::uint8_t> EffectsTest::readSquare()
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Rows run bottom up, as glReadPixels delivers them. Coordinates must be at least -half and below
// half: x = half would give column side, already in the next row.
std::array<int, 4> EffectsTest::pixelAt(const std::vector<std::uint8_t>& square, double x, double y)
{
    const int px = static_cast<int>((x + half) / (2.0 * half) * side);
    const int py = static_cast<int>((y + half) / (2.0 * half) * side);
    const std::size_t at = (static_cast<std::size_t>(py) * side + px) * 4;
    return {square[at], square[at + 1], square[at + 2], square[at + 3]};
}

double signedArea(const std::array<FedVertex, 3>& t)
{
    return 0.5 * ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y));
}
