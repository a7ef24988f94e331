// SPDX-License-Identifier: MIT
// drawables_test.cpp -- TextLabel, DrawableGroup and the solid sphere cache
#include "render/drawable_group.h"
#include "render/outline_font.h"
#include "render/solid_sphere.h"
#include "render/text_label.h"

#include "harness/gl_test_context.h"
#include "tests/render/feedback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks in a live GL context how a group of children, a text label and a cached sphere draw.
// Recorder is a child that appends its name and the modelview stack depth to a shared string, so
// the string shows both the draw order and the matrix pushes. The label is measured from the
// vertices captureFeedback returns, while the sphere test counts display lists and reads pixels.
// Recorder holds a reference to the log, so the string must outlive it.
struct Recorder : Drawable {
    explicit Recorder(std::string& log_, char name_) : log(log_), name(name_) {}
    void draw(int) override
    {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        log += name;
        log += std::to_string(depth);
    }
    std::string& log;
    char name;
};

TEST(Drawables, GroupDrawsChildrenInOrderInsideOnePush)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    std::string log;
    Recorder a(log, 'a'), b(log, 'b');
    DrawableGroup group;
    group.draw(0);
    EXPECT_EQ(log, "");
    group.children = {&a, &b, &a};
    EXPECT_EQ(group.childCount(), 3);
    group.draw(0);
    // The stack starts at depth 1, so 2 means one push is in force; a push per child left unpopped
    // would log a2b3a4.
    EXPECT_EQ(log, "a2b2a2");
}

TEST(Drawables, TextLabelDrawsItsCharacterWithItsTransform)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    TextLabel label('A');
    EXPECT_EQ(label.font, nullptr);
    EXPECT_TRUE(captureFeedback([&] { label.draw(0); }).empty());

    OutlineFont font(nullptr, "DejaVu Sans", OutlineFontOptions{});
    ASSERT_NE(font.listBase, 0u);
    label.setFont(&font);
    label.setCharacter('I');
    EXPECT_STREQ(label.text, "I");
    label.position[0] = 0.5f;
    label.scale[0] = label.scale[1] = label.scale[2] = 0.5f;
    const auto prims = captureFeedback([&] { label.draw(0); });
    ASSERT_FALSE(prims.empty());
    double minX = 1e9, maxX = -1e9;
    for (const auto& p : prims)
        for (const auto& v : p.vertices)
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    // The scale must not act on the position: scaled by 0.5 as well, the centre would sit at 0.25.
    EXPECT_NEAR((minX + maxX) / 2, 0.5, 0.05);   // centred on the position
    EXPECT_NEAR(maxX - minX, 0.5 * font.glyphMetrics['I'].blackBoxX, 1e-3);
}

TEST(SolidSphere, CompilesOncePerRadiusAndDraws)
{
    GLTestContext gl(64, 64);
    ASSERT_TRUE(gl.ok());
    // Taking a list name and freeing it at once shows where free names start; doing so again after
    // drawing ends the range that liveLists scans.
    const GLuint before = glGenLists(1);
    glDeleteLists(before, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    drawSolidSphere(0.5);
    drawSolidSphere(0.5);
    drawSolidSphere(0.25);
    const GLuint after = glGenLists(1);
    glDeleteLists(after, 1);
    auto liveLists = [&] {
        int live = 0;
        for (GLuint n = before; n < after; ++n)
            live += glIsList(n) ? 1 : 0;
        return live;
    };
    EXPECT_EQ(liveLists(), 2);   // two radii, two lists
    const auto pixels = gl.readPixels();
    EXPECT_EQ(pixels[(32 * 64 + 32) * 4], 255);   // centre covered
    EXPECT_EQ(pixels[(2 * 64 + 2) * 4], 0);       // corner outside the radius
    releaseSolidSpheres();
    EXPECT_EQ(liveLists(), 0);
    drawSolidSphere(0.5);   // compiles again after a release
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    releaseSolidSpheres();
}

}   // namespace
