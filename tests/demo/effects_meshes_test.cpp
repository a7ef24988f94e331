// SPDX-License-Identifier: MIT
// effects_meshes_test.cpp -- pulsing title, dinosaur eyes, helicopter parts, helicopter scene
#include "effects_fixture.h"

#include "data/show_contract.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

void expectColour(const char* what, int r, int g, int b, int a)
{
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_NEAR(c[0] * 255, r, 0.01) << what;
    EXPECT_NEAR(c[1] * 255, g, 0.01) << what;
    EXPECT_NEAR(c[2] * 255, b, 0.01) << what;
    EXPECT_NEAR(c[3] * 255, a, 0.01) << what;
}

// Gives a mesh partCount display lists; list k feeds back the token k and a
// point at (1, 0, 0). The lists generated right after it belong to nobody and
// feed back 99: they must never be called.
GLuint fakeParts(MeshModel& mesh, int partCount)
{
    mesh.clear();
    if (partCount == 0)
        return 0;
    mesh.partCount = partCount;
    mesh.listBase = glGenLists(partCount);
    const GLuint foreign = glGenLists(8);
    for (int k = 0; k < partCount; ++k) {
        glNewList(mesh.listBase + k, GL_COMPILE);
        glPassThrough(static_cast<float>(k));
        glBegin(GL_POINTS);
        glVertex3f(1.0f, 0.0f, 0.0f);
        glEnd();
        glEndList();
    }
    for (GLuint k = 0; k < 8; ++k) {
        glNewList(foreign + k, GL_COMPILE);
        glPassThrough(99.0f);
        glEndList();
    }
    return foreign;
}

class MeshEffectsTest : public EffectsTest {
protected:
    void TearDown() override
    {
        demo->dinosaur.clear();
        demo->helicopter.clear();
        for (GLuint list : foreignLists)
            glDeleteLists(list, 8);
        foreignLists.clear();
    }
    std::vector<GLuint> foreignLists;
};

}   // namespace

// The horizontal factor is 100 − row down to 1 (then 2.5 times that for the
// ring); the vertical one pulses 2 + cos(2π·(t mod 1000)/1000). The scales
// stay on the modelview.
TEST_F(MeshEffectsTest, PulsingTitleLeavesItsScaleAndMovesTheLight)
{
    struct Case {
        int row;
        std::int32_t t;
        double x, y;
    } const cases[] = {
        {0, 0, 250.0, 3.0}, {98, 250, 5.0, 2.0}, {99, 500, 2.5, 1.0}, {150, -250, 2.5, 2.0}, {-1, 1750, 252.5, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", t " + std::to_string(c.t));
        changeMusic(*demo, [&](MusicFrame& m) {
            m.row = c.row;
            m.clock = c.t;
        });
        glLoadIdentity();
        glFrontFace(GL_CW);
        drawPulsingTitle(effects(), "QUANDREL");
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_NEAR(m[0], c.x, 1e-4);
        EXPECT_NEAR(m[5], c.y, 1e-5);
        EXPECT_FLOAT_EQ(m[10], 1.0f);
        EXPECT_FLOAT_EQ(m[12], 0.0f);

        GLfloat light[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, light);
        EXPECT_NEAR(light[0], 2 * std::cos(c.t / 2000.0), 1e-5);
        EXPECT_NEAR(light[1], 2 * std::cos(c.t / 1000.0), 1e-5);
        EXPECT_NEAR(light[2], 2 * std::sin(c.t / 3000.0) + 10, 1e-5);
        EXPECT_FLOAT_EQ(light[3], 1.0f);
        GLint frontFace;
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW);
    }
    glLoadIdentity();
}

// Eyes at the contract's two eye vertices. Seen from +z, the pupil sits in the middle of
// the white eye at level 0 (it looks along the model's −y, which the −90°
// turn about x points at the viewer) and on its upper rim at level 255.
TEST_F(MeshEffectsTest, DinosaurPupilsTurnWithTheLevelOfChannelOne)
{
    MeshModel& dino = demo->dinosaur;
    dino.clear();
    dino.vertexCount = show::dinosaurLeftEye + 1;
    dino.vertices.assign(3 * static_cast<std::size_t>(dino.vertexCount), 0.0f);
    dino.vertices[3 * show::dinosaurRightEye] = -8.0f;
    dino.vertices[3 * show::dinosaurLeftEye] = 8.0f;

    for (const int level : {0, 255}) {
        SCOPED_TRACE("level " + std::to_string(level));
        changeMusic(*demo, [&](MusicFrame& m) { m.channels[1].level = static_cast<std::uint8_t>(level); });
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glScalef(10.0f, 10.0f, 10.0f);   // eyes 0.6 wide, 1.6 left and right of the centre
        drawDinosaur(effects());
        glLoadIdentity();
        expectColour("after", 64, 128, 32, 255);
        const auto square = readSquare();

        for (const int eye : {-1, 1}) {
            SCOPED_TRACE(eye < 0 ? "right eye" : "left eye");
            double eyeX = 0, eyeY = 0, pupilX = 0, pupilY = 0;
            int eyePixels = 0, pupilPixels = 0;
            for (int py = 0; py < EffectsTest::side; ++py)
                for (int px = 0; px < EffectsTest::side; ++px) {
                    const double x = (px + 0.5) / EffectsTest::side * 2 * half - half;
                    const double y = (py + 0.5) / EffectsTest::side * 2 * half - half;
                    if (x * eye <= 0)
                        continue;
                    const std::uint8_t* p = &square[(static_cast<std::size_t>(py) * EffectsTest::side + px) * 4];
                    if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255) {
                        eyeX += x, eyeY += y, ++eyePixels;
                    } else if (p[3] == 255 && p[0] == 0 && p[1] == 0 && p[2] == 0) {
                        eyeX += x, eyeY += y, ++eyePixels;
                        pupilX += x, pupilY += y, ++pupilPixels;
                    }
                }
            ASSERT_GT(eyePixels, 500);
            ASSERT_GT(pupilPixels, 20);
            eyeX /= eyePixels, eyeY /= eyePixels, pupilX /= pupilPixels, pupilY /= pupilPixels;
            EXPECT_NEAR(std::abs(eyeX), 1.6, 0.1);
            if (level == 0) {
                EXPECT_NEAR(pupilX, eyeX, 0.1);
                EXPECT_NEAR(pupilY, eyeY, 0.1);
            } else {
                EXPECT_NEAR(pupilX, eyeX, 0.2);
                EXPECT_GT(pupilY - eyeY, 0.35);
            }
        }
    }
}

// A model without the eye vertices draws its body only.
TEST_F(MeshEffectsTest, DinosaurWithoutEyeVerticesDrawsTheBodyOnly)
{
    MeshModel& dino = demo->dinosaur;
    for (const int vertices : {0, 100, show::dinosaurLeftEye}) {
        SCOPED_TRACE(std::to_string(vertices) + " vertices");
        dino.clear();
        dino.vertexCount = vertices;
        dino.vertices.assign(3 * static_cast<std::size_t>(vertices), 0.0f);
        dino.partCount = 1;
        dino.listBase = glGenLists(1);
        glNewList(dino.listBase, GL_COMPILE);
        glBegin(GL_TRIANGLES);   // a triangle over the model's origin, facing the viewer after the turns
        glVertex3f(-50.0f, 0.0f, -50.0f);
        glVertex3f(50.0f, 0.0f, -50.0f);
        glVertex3f(0.0f, 0.0f, 50.0f);
        glEnd();
        glEndList();

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawDinosaur(effects());
        const auto square = readSquare();
        int white = 0, green = 0;
        for (std::size_t k = 0; k < square.size(); k += 4) {
            white += square[k] == 255 && square[k + 1] == 255 && square[k + 2] == 255;
            green += square[k] == 64 && square[k + 1] == 128 && square[k + 2] == 32;
        }
        EXPECT_EQ(white, 0);
        EXPECT_GT(green, 100);
    }
}

// Parts 1, 5, 3, 4 in (16, 16, 16), 7 in (32, 32, 32), 6 in black, then the
// rotor three times, 10° apart, alpha 64, 128, 192, at ten turns a second.
// Lists the helicopter does not own are never called.
TEST_F(MeshEffectsTest, HelicopterCallsItsOwnPartsInOrder)
{
    struct Case {
        int parts;
        std::vector<float> calls;
    } const cases[] = {
        {8, {1, 5, 3, 4, 7, 6, 2, 2, 2}},
        {4, {1, 3, 2, 2, 2}},
        {2, {1}},
        {0, {}},
    };
    changeMusic(*demo, [](MusicFrame& m) { m.clock = 1125; });   // 125 ms into the second: the rotor at 450°
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts");
        const GLuint foreign = fakeParts(demo->helicopter, c.parts);
        if (foreign)
            foreignLists.push_back(foreign);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glFrontFace(GL_CW);
        const Feedback fb = capture([] { drawHelicopter(effects()); });
        EXPECT_EQ(fb.passThrough, c.calls);

        if (c.parts == 8) {
            ASSERT_EQ(fb.points.size(), 9u);
            const int grey[9] = {16, 16, 16, 16, 32, 0, 32, 32, 32};
            const int alpha[9] = {255, 255, 255, 255, 255, 255, 64, 128, 192};
            for (int k = 0; k < 9; ++k) {
                SCOPED_TRACE("call " + std::to_string(k));
                EXPECT_EQ(std::lround(fb.points[k].r * 255), grey[k]);
                EXPECT_EQ(std::lround(fb.points[k].b * 255), grey[k]);
                EXPECT_EQ(std::lround(fb.points[k].a * 255), alpha[k]);
                const double r = std::hypot(fb.points[k].x, fb.points[k].y);
                EXPECT_NEAR(r, 0.1, 1e-3);
                const double degrees = std::atan2(fb.points[k].y, fb.points[k].x) * 180 / pi;
                EXPECT_NEAR(degrees, k < 6 ? 0.0 : 90.0 + 10 * (k - 6), 0.05);
            }
        }
        expectColour("after", 32, 32, 32, 192);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        GLint src, dst, frontFace;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ZERO);
        EXPECT_EQ(frontFace, GL_CCW);
        GLfloat shininess;
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 20.0f);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_FLOAT_EQ(m[0], 1.0f);
        EXPECT_FLOAT_EQ(m[1], 0.0f);
    }
}

// The word's colour goes by the parity of the song position, its alpha is the
// low byte of the row; the scene leaves blending (GL_ONE, GL_DST_ALPHA),
// lighting and culling on and the light at P.
TEST_F(MeshEffectsTest, HelicopterSceneColoursTheWordByParity)
{
    struct Case {
        int position, row;
        int r, g, b, a;
    } const cases[] = {{0, 40, 64, 192, 32, 40},
                       {1, 300, 192, 64, 32, 44},
                       {-3, 5, 192, 64, 32, 5},
                       {46, 63, 64, 192, 32, 63},
                       {47, 0, 192, 64, 32, 0}};
    changeMusic(*demo, [](MusicFrame& m) { m.clock = 4321; });
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ", row " + std::to_string(c.row));
        changeMusic(*demo, [&](MusicFrame& m) {
            m.position = c.position;
            m.row = c.row;
        });
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glLoadIdentity();
        drawHelicopterScene(effects());
        expectColour("word", c.r, c.g, c.b, c.a);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        GLint src, dst;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_DST_ALPHA);
        GLfloat light[4], specular[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, light);
        EXPECT_NEAR(light[0], 2 * std::cos(4321 / 2000.0), 1e-5);
        EXPECT_NEAR(light[1], 2 * std::cos(4321 / 1000.0), 1e-5);
        EXPECT_NEAR(light[2], 2 * std::sin(4321 / 3000.0) + 2, 1e-5);
        glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        EXPECT_FLOAT_EQ(specular[0], 0.9f);
        EXPECT_FLOAT_EQ(specular[3], 0.0f);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

// The helicopter flies at the light's position, a hundredth of its size.
TEST_F(MeshEffectsTest, HelicopterSceneFliesTheHelicopterWithTheLight)
{
    foreignLists.push_back(fakeParts(demo->helicopter, 8));
    changeMusic(*demo, [](MusicFrame& m) { m.clock = 777; });
    const Feedback fb = capture([] { drawHelicopterScene(effects()); });
    ASSERT_EQ(fb.points.size(), 9u);
    const double px = 2 * std::cos(777 / 2000.0), py = 2 * std::cos(777 / 1000.0);
    for (const FedVertex& p : fb.points) {
        EXPECT_NEAR(p.x, px, 0.011);
        EXPECT_NEAR(p.y, py, 0.011);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

// The words go through impactFont: its glyph lists are swapped for lists that
// feed back their character code, so the feedback spells what was drawn.
TEST_F(MeshEffectsTest, TextsAreDrawnWithTheImpactFont)
{
    demo->impactFont =
        std::make_unique<OutlineFont>(nullptr, "Impact", OutlineFontOptions{.bold = true, .italic = true});
    OutlineFont& font = *demo->impactFont;
    if (font.listBase == 0) {
        demo->impactFont.reset();
        GTEST_SKIP() << "no face for Impact";
    }
    font.prepare("TAVI RULKQUANDRELpresents:");   // built now, so drawing keeps the marks below
    for (int k = 0; k < font.glyphCount; ++k) {
        glNewList(font.listBase + k, GL_COMPILE);
        glPassThrough(static_cast<float>(font.firstGlyph + k));
        glEndList();
    }
    auto spelt = [](const Feedback& fb) {
        std::string s;
        for (const float code : fb.passThrough)
            s += static_cast<char>(code);
        return s;
    };
    for (const int position : {0, 1, 46, 47, -1}) {
        changeMusic(*demo, [&](MusicFrame& m) { m.position = position; });
        EXPECT_EQ(spelt(capture([] { drawHelicopterScene(effects()); })), position % 2 ? "TAVI RULK" : "QUANDREL")
            << "position " << position;
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glLoadIdentity();
    EXPECT_EQ(spelt(capture([] { drawPulsingTitle(effects(), "presents:"); })), "presents:");
    glLoadIdentity();
    demo->impactFont.reset();
}
