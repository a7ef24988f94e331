// SPDX-License-Identifier: MIT
// gl_fixed_test.cpp -- the web build's GL 1.x layer, built natively over a recording stand-in for WebGL
//
// The layer hands WebGL clip coordinates and lit colours; the stand-in keeps
// what each draw was given. The cases check the lighting against OpenGL
// 1.x's equation written out here, the display lists' attributes, the
// primitives WebGL lacks, the attribute stack and the readback.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One recorded glDrawArrays. Each vertex is nine consecutive floats, the stride that the recorder
// below assumes when it cuts up the uploaded buffer.
struct Draw {
    GLenum mode = 0;
    std::vector<std::array<float, 9>> vertices;   // clip x y z w, colour r g b a, fog distance
};

// Holds the latest upload, whichever buffer name was bound; glDrawArrays cuts its vertices from
// here, so the upload has to come before the draw.
std::vector<float> bufferData;
std::vector<Draw> draws;
// The last pair sent to WebGL, which lets a test tell a state the layer restored for itself from
// one it also sent on.
std::array<GLenum, 2> blendFunc{};
std::vector<std::uint8_t> framebuffer;   // RGBA, what glReadPixels reads

}   // namespace

// The WebGL calls the layer makes, recorded or answered.
extern "C" {
void emscripten_glEnable(GLenum) {}
void emscripten_glDisable(GLenum) {}
void emscripten_glBlendFunc(GLenum s, GLenum d) { blendFunc = {s, d}; }
void emscripten_glCullFace(GLenum) {}
void emscripten_glFrontFace(GLenum) {}
void emscripten_glDepthFunc(GLenum) {}
void emscripten_glDepthMask(GLboolean) {}
void emscripten_glClear(GLbitfield) {}
void emscripten_glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {}
void emscripten_glViewport(GLint, GLint, GLsizei, GLsizei) {}
void emscripten_glScissor(GLint, GLint, GLsizei, GLsizei) {}
// Answers 0 to every query, so a nonzero answer seen by a test must come from the layer itself.
void emscripten_glGetIntegerv(GLenum, GLint* v) { *v = 0; }
void emscripten_glPixelStorei(GLenum, GLint) {}
void emscripten_glReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void* out)
{
    // Copies the whole framebuffer whatever rectangle was asked for, so a test sizes framebuffer
    // to match its request and its output array.
    std::memcpy(out, framebuffer.data(), framebuffer.size());
}
void emscripten_glFlush() {}
void emscripten_glLineWidth(GLfloat) {}
// Nonzero, because GL uses 0 for a shader or program that could not be created.
GLuint emscripten_glCreateShader(GLenum) { return 1; }
void emscripten_glShaderSource(GLuint, GLsizei, const char* const*, const GLint*) {}
void emscripten_glCompileShader(GLuint) {}
GLuint emscripten_glCreateProgram() { return 1; }
void emscripten_glAttachShader(GLuint, GLuint) {}
void emscripten_glBindAttribLocation(GLuint, GLuint, const char*) {}
void emscripten_glLinkProgram(GLuint) {}
void emscripten_glUseProgram(GLuint) {}
GLint emscripten_glGetUniformLocation(GLuint, const char*) { return 0; }
void emscripten_glUniform1i(GLint, GLint) {}
void emscripten_glUniform3f(GLint, GLfloat, GLfloat, GLfloat) {}
void emscripten_glUniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat) {}
void emscripten_glGenBuffers(GLsizei, GLuint* b) { *b = 1; }
void emscripten_glBindBuffer(GLenum, GLuint) {}
void emscripten_glBufferData(GLenum, long bytes, const void* data, GLenum)
{
    // The size is rounded down to whole floats while the copy takes every byte, so bytes has to be
    // a multiple of sizeof(float).
    bufferData.resize(static_cast<std::size_t>(bytes) / sizeof(float));
    std::memcpy(bufferData.data(), data, static_cast<std::size_t>(bytes));
}
void emscripten_glEnableVertexAttribArray(GLuint) {}
void emscripten_glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {}
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Draw d{mode, {}};
    for (GLsizei i = first; i < first + count; ++i) {
        std::array<float, 9> v{};
        // first and count are in vertices, so vertex 1 starts at float 9. The floats are copied
        // out because the next upload overwrites bufferData.
        std::memcpy(v.data(), &bufferData[static_cast<std::size_t>(i) * 9], sizeof v);
        d.vertices.push_back(v);
    }
    draws.push_back(d);
}
}

namespace {

// Puts the layer's state back to a known start before each test. Materials, light parameters and
// blending are not reset here, so a test that depends on them sets them itself.
class GlFixed : public ::testing::Test {
protected:
    void SetUp() override
    {
        draws.clear();
        // GL_MODELVIEW comes last so that it stays the current matrix mode; tests call
        // glPushMatrix and glRotatef without choosing a mode first.
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        for (GLenum off : {GL_LIGHTING, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_FOG, GL_LIGHT0})
            glDisable(off);
        // Undoes the GL_LINE mode that the primitives test leaves set, which would otherwise turn
        // later triangles into edges.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
    }

    // One vertex at the origin with normal +z, drawn as a point.
    static std::array<float, 4> litColor()
    {
        // Drops the earlier draws so that index 0 is this point; references into draws taken
        // before the call are no longer valid.
        draws.clear();
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
        // at() throws when nothing was drawn, which fails the test instead of reading past the
        // end.
        const auto& v = draws.at(0).vertices.at(0);
        return {v[4], v[5], v[6], v[7]};
    }
};

// OpenGL 1.x's lighting for the vertex (0,0,0) with normal (0,0,1), a viewer
// at infinity, light 0 white, the scene's ambient 0.2, the colour driving the
// ambient and diffuse material, one light at `position` with constant and
// linear attenuation k0, k1.
std::array<float, 4> expectedLight(const float* position, const float* color, const float* specular, float shininess,
                                   float k0, float k1)
{
    // Position {2, 0, 2, 2} becomes (1, 0, 1), the same place as {1, 0, 1, 1}. With w = 0 the
    // position is a direction and is left undivided.
    const float w = position[3] != 0 ? position[3] : 1.0f;   // a positional light is at P / w
    float l[3] = {position[0] / w, position[1] / w, position[2] / w};
    float attenuation = 1;
    if (position[3] != 0) {
        const float d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // For a light at (1, 0, 1) with k0 = 1 and k1 = 0.5, d is 1.414 and the factor 1 / 1.707 =
        // 0.586. Directional lights keep a factor of 1.
        attenuation = 1 / (k0 + k1 * d);
    }
    // The light must not sit at the origin, where the vertex is: the length would be 0 and the
    // division below would have no direction to give.
    const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (float& c : l)
        c /= length;
    // With the normal (0, 0, 1), the dot product of normal and light direction is just the z
    // component.
    const float diffuse = std::fmax(0.0f, l[2]);
    // The half vector: the light direction plus (0, 0, 1), the direction to a viewer at infinity.
    float h[3] = {l[0], l[1], l[2] + 1};
    const float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const float highlight = diffuse > 0 ? std::pow(std::fmax(0.0f, h[2] / hl), shininess) : 0.0f;
    std::array<float, 4> out{};
    // Ambient is not attenuated, and the sum is clamped at 1. Lit from the front, colour 0.5 gives
    // 0.1 + 0.5 + 0.5, clamped to 1; colour 0.25 gives 0.05 + 0.25 + 0.5 = 0.8. Alpha is the
    // colour's own.
    for (int i = 0; i < 3; ++i)
        out[static_cast<std::size_t>(i)] =
            std::fmin(1.0f, 0.2f * color[i] + attenuation * (diffuse * color[i] + highlight * specular[i]));
    out[3] = color[3];
    return out;
}

TEST_F(GlFixed, LightsEachVertexWithTheFixedFunctionEquation)
{
    struct Case {
        const char* what;
        std::array<float, 4> position;
        float k0, k1;
        float shininess;
    };
    const Case cases[] = {
        {"directional, from the front", {0, 0, 1, 0}, 1, 0, 10},
        {"directional, at an angle", {1, 0, 1, 0}, 1, 0, 10},
        {"positional, attenuated", {1, 0, 1, 1}, 1, 0.5f, 10},
        {"positional, homogeneous w", {2, 0, 2, 2}, 1, 0.5f, 40},
        {"from behind: ambient only, no highlight", {0, 0, -1, 0}, 1, 0, 10},
    };
    const float color[4] = {0.5f, 0.25f, 0.0f, 0.75f};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (GLenum on : {GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL})
            glEnable(on);
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT, GL_SHININESS, c.shininess);
        // The modelview matrix is the identity here, so the eye position the layer works with
        // equals the one given to expectedLight.
        glLightfv(GL_LIGHT0, GL_POSITION, c.position.data());
        glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, c.k0);
        glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, c.k1);
        glColor4fv(color);
        const std::array<float, 4> got = litColor();
        const std::array<float, 4> want = expectedLight(c.position.data(), color, specular, c.shininess, c.k0, c.k1);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
    }
    // SetUp does not reset attenuation, so this keeps a case's k1 from reaching later tests
    // whatever order the cases are in.
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
}

TEST_F(GlFixed, LightPositionIsTakenThroughTheModelviewWhenSet)
{
    for (GLenum on : {GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL})
        glEnable(on);
    const float black[4] = {0, 0, 0, 1};
    // Removes any highlight left by another test, so the expected value is ambient plus diffuse
    // alone.
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    const float fromLeft[4] = {-1, 0, 0, 0};
    glPushMatrix();
    glRotatef(90, 0, 1, 0);   // carries -x to +z: the light now shines straight at the vertex
    glLightfv(GL_LIGHT0, GL_POSITION, fromLeft);
    // The vertex is drawn under the identity again. Were the position transformed at draw time
    // instead, the light would lie along -x, at right angles to the normal, and leave just the
    // ambient 0.1 rather than 0.6.
    glPopMatrix();
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    EXPECT_NEAR(litColor()[0], 0.2f * 0.5f + 0.5f, 1e-5f);
}

TEST_F(GlFixed, DisplayListsTakeTheAttributesTheyDoNotSetFromTheCaller)
{
    const GLuint uncoloured = glGenLists(2), coloured = uncoloured + 1;
    glNewList(uncoloured, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i)
        glVertex2f(static_cast<float>(i), 0);
    glEnd();
    glEndList();
    glNewList(coloured, GL_COMPILE);
    glColor3f(0, 0, 1);
    glBegin(GL_POINTS);
    glVertex2f(0, 0);
    glEnd();
    glEndList();
    EXPECT_TRUE(draws.empty()) << "GL_COMPILE draws nothing";

    // Two colours are tried in turn, so a colour stored when the list was compiled could not match
    // both.
    for (const auto& rgb : {std::array<float, 3>{0, 1, 0}, std::array<float, 3>{1, 0, 0}}) {
        draws.clear();
        glColor3f(rgb[0], rgb[1], rgb[2]);
        glCallList(uncoloured);
        ASSERT_EQ(draws.size(), 1u);
        for (const auto& v : draws[0].vertices)
            EXPECT_EQ((std::array<float, 3>{v[4], v[5], v[6]}), rgb);
    }
    // A colour the list sets is its own, and stays current after it.
    glColor3f(1, 0, 0);
    glCallList(coloured);
    EXPECT_EQ(draws.back().vertices[0][6], 1.0f);
    // Lighting is off, so litColor returns the current colour. The caller's red had blue 0, so a
    // blue of 1 must come from the list.
    EXPECT_EQ(litColor()[2], 1.0f);
    glDeleteLists(uncoloured, 2);
    EXPECT_EQ(glIsList(uncoloured), GL_FALSE);
}

TEST_F(GlFixed, PrimitivesWebglLacksBecomeTriangles)
{
    struct Case {
        GLenum mode;
        int vertices;
        GLenum drawn;
        std::vector<int> order;   // the given vertices, by x, in the order drawn
    };
    // A quad 0 1 2 3 splits along its 0-2 diagonal into 0 1 2 and 0 2 3. The seventh vertex of the
    // quad strip has no partner and is dropped.
    const Case cases[] = {
        {GL_QUADS, 8, GL_TRIANGLES, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {GL_QUAD_STRIP, 7, GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4, 5}},
        {GL_POLYGON, 5, GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}},
        {GL_LINE_LOOP, 3, GL_LINE_LOOP, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        draws.clear();
        glBegin(c.mode);
        // Each vertex carries its index as x. Both matrices are the identity, so the index arrives
        // unchanged in clip x and shows the order drawn.
        for (int i = 0; i < c.vertices; ++i)
            glVertex2f(static_cast<float>(i), 0);
        glEnd();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].mode, c.drawn);
        std::vector<int> order;
        for (const auto& v : draws[0].vertices)
            order.push_back(static_cast<int>(v[0]));
        EXPECT_EQ(order, c.order) << "mode " << c.mode;
    }
    // The line mode: a triangle's three edges.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    draws.clear();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i)
        glVertex2f(static_cast<float>(i), 0);
    glEnd();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mode, static_cast<GLenum>(GL_LINES));
    // Three edges of two end points each.
    EXPECT_EQ(draws[0].vertices.size(), 6u);
}

TEST_F(GlFixed, ClientArraysDrawFromTheirFirstElement)
{
    // Four vertices of six floats, normal before position; the position's x, 10 to 13, identifies
    // the vertex.
    const float interleaved[] = {0, 0, 1, 10, 0, 0, 0, 0, 1, 11, 0, 0, 0, 0, 1, 12, 0, 0, 0, 0, 1, 13, 0, 0};
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glInterleavedArrays(GL_N3F_V3F, 0, interleaved);
    // Starting at element 1 must give 11, 12, 13; ignoring the start would give 10, 11, 12.
    glDrawArrays(GL_TRIANGLES, 1, 3);
    glPopClientAttrib();
    ASSERT_EQ(draws.size(), 1u);
    std::vector<float> xs;
    for (const auto& v : draws[0].vertices)
        xs.push_back(v[0]);
    EXPECT_EQ(xs, (std::vector<float>{11, 12, 13}));
    draws.clear();
    glDrawArrays(GL_TRIANGLES, 0, 3);   // the arrays were popped: nothing to draw from
    EXPECT_TRUE(draws.empty());
}

TEST_F(GlFixed, PopAttribRestoresOnlyTheGroupsPushed)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    for (GLenum on : {GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL})
        glEnable(on);
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    const float front[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, front);
    glMaterialf(GL_FRONT, GL_SHININESS, 5);
    glColor4f(0, 0, 0, 1);

    // This group holds the blend enable and the blend function, both changed before the pop.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_DST_ALPHA);
    glMaterialf(GL_FRONT, GL_SHININESS, 50);   // not in the colour buffer group: stays
    glPopAttrib();

    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    // The recorder was last given GL_ONE, GL_DST_ALPHA, so this holds only if the pop sent the old
    // pair to WebGL again.
    EXPECT_EQ(blendFunc, (std::array<GLenum, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    // The highlight of a black vertex is white whatever the shininess (n.h = 1):
    // check the shininess through a light at an angle instead.
    const float angled[4] = {1, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, angled);
    const float black[4] = {0, 0, 0, 1};
    // The vertex is black, so red is the highlight alone: about 0.014 with shininess 50, against
    // 0.476 had the pop brought back 5.
    EXPECT_NEAR(litColor()[0], expectedLight(angled, black, white, 50, 1, 0)[0], 1e-5f);
}

TEST_F(GlFixed, ReadsBgraAsWebglsRgbaWithRedAndBlueExchanged)
{
    framebuffer = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t out[8] = {};
    glReadPixels(0, 0, 2, 1, GL_BGRA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ((std::vector<std::uint8_t>(out, out + 8)), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(readBuffer, GL_BACK);
}

TEST_F(GlFixed, TransformsToClipCoordinatesAndMeasuresFogFromTheEye)
{
    glMatrixMode(GL_PROJECTION);
    glFrustum(-1, 1, -1, 1, 1, 10);
    // Without the switch back, the translation would go into the projection, and the eye distance
    // of the vertex would be 0.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0, 0, -5);
    glBegin(GL_POINTS);
    glVertex3f(1, 2, 0);
    glEnd();
    const auto& v = draws.at(0).vertices.at(0);
    EXPECT_NEAR(v[0] / v[3], 1.0f / 5, 1e-6f);
    EXPECT_NEAR(v[1] / v[3], 2.0f / 5, 1e-6f);
    // The vertex is at z = -5 in eye space, and glFrustum makes clip w equal to -z.
    EXPECT_NEAR(v[3], 5.0f, 1e-6f);
    // Fog distance is the depth along z, 5, not the straight-line distance from the eye to (1, 2,
    // -5), about 5.48. It is passed on even though SetUp disabled GL_FOG.
    EXPECT_NEAR(v[8], 5.0f, 1e-6f);
}

}   // namespace
