// SPDX-License-Identifier: MIT
// outline_font_test.cpp -- face lookup, glyph geometry, centring and a lit screenshot
#include "render/font_face.h"
#include "render/glyph_outline.h"
#include "render/outline_font.h"

#include "harness/gl_test_context.h"
#include "tests/render/feedback.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Tests an extruded font drawn through OpenGL display lists, from looking up a face, through
// flattening and tessellating its glyphs, to centring a whole string. Most checks draw under
// feedback, so they compare vertex coordinates with the glyph metrics instead of pixels. Geometry
// tests build a shape with GlyphBuilder and draw it directly, while pen tests let markPens replace
// the font's lists with single points before drawCentered runs. Fixture tests each get a fresh
// context, so GL state set in one cannot reach the next; the last test opens a larger context of
// its own and reads pixels back.
class FontTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test issues GL calls without
    // a working context.
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    // As a fixture member it outlives the test body, so fonts local to a test are destroyed while
    // the context still exists.
    GLTestContext gl{320, 240};
};

// ---- faces -----------------------------------------------------------------

TEST(FontFace, ProductionFacesResolveAndUnknownOnesStayEmpty)
{
    const FontFace impact("Impact", true, true);
    ASSERT_TRUE(impact.ok());
    // The real face where installed, else the heavy condensed stand-in with lower case.
    if (impact.family() != "Impact") {
        // The family name alone does not show the weight, so the file name is checked for the bold
        // cut as well.
        EXPECT_EQ(impact.family(), "DejaVu Sans Condensed") << impact.file();
        EXPECT_NE(impact.file().find("Condensed-Bold"), std::string::npos) << impact.file();
    }
    // FreeType returns index 0 for a character the face lacks, so a non-zero index proves the
    // lower-case letter is there.
    EXPECT_NE(FT_Get_Char_Index(impact.face(), 'q'), 0u);
    EXPECT_TRUE(FontFace("Wingdings", false, false).ok());
    EXPECT_FALSE(FontFace("No Such Family Anywhere", false, false).ok());
    // An empty name has to fail too, instead of resolving to some default face.
    EXPECT_FALSE(FontFace("", false, false).ok());
}

TEST_F(FontTest, UnknownFaceGivesAnEmptyFontThatDrawsNothing)
{
    OutlineFont font(nullptr, "No Such Family Anywhere", OutlineFontOptions{});
    // A zero list base marks a font without glyphs; the other tests assert it is non-zero before
    // they index the metrics.
    EXPECT_EQ(font.listBase, 0u);
    EXPECT_TRUE(font.glyphMetrics.empty());
    EXPECT_FLOAT_EQ(font.depth, 0.1f);
    EXPECT_EQ(font.glyphCount, 255);
    // Starts from the opposite winding, so reading GL_CCW back shows that it was set even though
    // nothing was drawn.
    glFrontFace(GL_CW);
    EXPECT_TRUE(captureFeedback([&] { font.drawCentered("quandrel"); }).empty());
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

// ---- glyph geometry ----------------------------------------------------------

double polygonArea(const std::vector<GlyphPoint>& c)
{
    // Shoelace sum: positive for an anticlockwise loop, negative for a clockwise one. The modulo
    // joins the last point to the first, so contours need not repeat it. The unit square (0,0),
    // (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, which halves to an area of 1.
    double a = 0;
    for (std::size_t i = 0; i < c.size(); ++i)
        a += c[i].x * c[(i + 1) % c.size()].y - c[(i + 1) % c.size()].x * c[i].y;
    return a / 2;
}

struct GlyphCase {
    const char* family;   // TrueType (clockwise outer loops) and CFF (anticlockwise)
    char code;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.family << " '" << c.code << "'"; }

class GlyphGeometry : public FontTest, public testing::WithParamInterface<GlyphCase> {};

// Built in immediate mode under feedback: em-sized, extruded, closed and outward-facing.
TEST_P(GlyphGeometry, IsOneUnitPerEmExtrudedAndClosed)
{
    const FontFace face(GetParam().family, false, false);
    ASSERT_TRUE(face.ok()) << GetParam().family;
    GlyphBuilder builder(face, 0.0f);
    // The cast keeps codes above 127 from turning negative where char is signed.
    const GlyphShape shape = builder.build(static_cast<unsigned char>(GetParam().code), true);
    ASSERT_FALSE(shape.tessellationFailed);
    const float depth = 0.25f;
    const auto prims = captureFeedback([&] { drawGlyphShape(shape, true, depth); });
    ASSERT_FALSE(prims.empty());

    // The bounds start inverted, so the first vertex replaces both ends of each range.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, minZ = 1e9, maxZ = -1e9;
    double front = 0, back = 0, volume = 0;
    for (const FeedbackPrimitive& p : prims) {
        ASSERT_EQ(p.token, static_cast<GLenum>(GL_POLYGON_TOKEN));
        // The volume sum below takes exactly three vertices from each primitive, so anything but a
        // triangle has to stop the test here.
        ASSERT_EQ(p.vertices.size(), 3u);
        for (const FeedbackVertex& v : p.vertices) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
            minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
        }
        const FeedbackVertex &a = p.vertices[0], &b = p.vertices[1], &c = p.vertices[2];
        // Triangles lying wholly at z = 0 belong to the front and those wholly at z = -depth to
        // the back. Side walls touch both planes, so they match neither test and count only toward
        // the volume.
        if (std::abs(a.z) < 1e-6 && std::abs(b.z) < 1e-6 && std::abs(c.z) < 1e-6)
            front += signedArea2d(p);
        else if (std::abs(a.z + depth) < 1e-6 && std::abs(b.z + depth) < 1e-6 && std::abs(c.z + depth) < 1e-6)
            back += signedArea2d(p);
        // Divergence theorem: an outward-oriented closed surface encloses a positive volume.
        volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
    }
    // The glyph origin is the top left corner of the black box, so the box extends right by
    // blackBoxX and down by blackBoxY.
    const GlyphMetricsFloat& m = shape.metrics;
    EXPECT_NEAR(minX, m.glyphOriginX, 2e-3);
    EXPECT_NEAR(maxX, m.glyphOriginX + m.blackBoxX, 2e-3);
    EXPECT_NEAR(maxY, m.glyphOriginY, 2e-3);
    EXPECT_NEAR(minY, m.glyphOriginY - m.blackBoxY, 2e-3);
    EXPECT_GT(m.blackBoxY, 0.6f);   // capitals of a text face stand 0.65-0.75 em tall
    EXPECT_LT(m.blackBoxY, 0.8f);
    EXPECT_GT(m.cellIncX, m.blackBoxX);
    EXPECT_EQ(m.cellIncY, 0.0f);
    EXPECT_NEAR(minZ, -depth, 1e-5);
    EXPECT_NEAR(maxZ, 0.0, 1e-5);

    // Holes wind against their outer loop, so adding signed areas subtracts them. The final abs
    // drops the direction, which differs between the two font formats: -0.5 for an outer loop and
    // +0.2 for its hole give -0.3, hence 0.3 inked.
    double inked = 0;   // outer loops minus holes
    for (const auto& c : shape.contours)
        inked += polygonArea(c);
    inked = std::abs(inked);
    EXPECT_GT(front, 0.0);                      // front faces anticlockwise from +z
    EXPECT_NEAR(front, inked, 1e-4);            // holes stay open (non-zero winding)
    EXPECT_NEAR(back, -front, 1e-4);            // the back faces away, toward -z
    // A closed prism holds its face area times its depth, so an area of 0.4 at depth 0.25 must
    // give 0.1. A missing or reversed wall would shift the sum.
    EXPECT_NEAR(volume, front * depth, 1e-4);   // side walls face outward
}

// Both letters have holes, one in O and two in B, so each winding convention is tried with
// contours that must stay open.
INSTANTIATE_TEST_SUITE_P(Faces, GlyphGeometry,
                         testing::Values(GlyphCase{"DejaVu Sans", 'O'}, GlyphCase{"DejaVu Sans", 'B'},
                                         GlyphCase{"Nimbus Sans", 'O'}, GlyphCase{"Nimbus Sans", 'B'}),
                         [](const testing::TestParamInfo<GlyphCase>& test) {
                             std::string name = std::string(test.param.family) + "_" + test.param.code;
                             // gtest allows only letters, digits and underscores in these names,
                             // so "DejaVu Sans_O" becomes "DejaVuSans_O".
                             std::erase(name, ' ');
                             return name;
                         });

double distanceToSegment(const GlyphPoint& p, const GlyphPoint& a, const GlyphPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // Projects p onto the line and clamps to the segment's ends; a segment of zero length uses its
    // start point. With a (0,0), b (2,0) and p (5,4), t is 10 / 4 = 2.5, clamped to 1, and the
    // distance is hypot(3, 4) = 5.
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST(GlyphBuilder, CoarserDeviationStaysWithinItsChordDistance)
{
    const FontFace face("DejaVu Sans", false, false);
    ASSERT_TRUE(face.ok());
    GlyphBuilder fineBuilder(face, 0.0f);
    const float deviation = 0.01f;
    GlyphBuilder coarseBuilder(face, deviation);
    const GlyphShape fine = fineBuilder.build('S', false);
    const GlyphShape coarse = coarseBuilder.build('S', false);
    // Contours are paired by index below, so both outlines must have the same number of them.
    ASSERT_EQ(fine.contours.size(), coarse.contours.size());
    std::size_t finePoints = 0, coarsePoints = 0;
    for (std::size_t c = 0; c < fine.contours.size(); ++c) {
        const auto& f = fine.contours[c];
        const auto& k = coarse.contours[c];
        finePoints += f.size();
        coarsePoints += k.size();
        // Every point of the (near-exact) fine outline is close to the coarse polygon.
        for (const GlyphPoint& p : f) {
            double best = 1e9;
            for (std::size_t i = 0; i < k.size(); ++i)
                best = std::min(best, distanceToSegment(p, k[i], k[(i + 1) % k.size()]));
            // The fine outline may itself stray from the true curve by finestDeviation, so that is
            // added to the allowance.
            EXPECT_LE(best, deviation + GlyphBuilder::finestDeviation);
        }
    }
    // Without this, a builder that ignored the deviation and returned the fine outline twice would
    // pass.
    EXPECT_LT(coarsePoints * 2, finePoints);
}

// ---- the font ----------------------------------------------------------------

// Replaces the glyph lists of a string by a point at the pen followed by the
// glyph's advance, so feedback shows where drawCentered puts the pen.
void markPens(OutlineFont& font, const char* text)
{
    font.prepare(text);   // built now, so drawCentered keeps the marks
    for (const char* c = text; *c; ++c) {
        // Lists and metrics are indexed from firstGlyph, so 'A' (65) in a font starting at 32 is
        // entry 33. The text must hold only codes in the font's range, since nothing is checked
        // here.
        const int i = static_cast<unsigned char>(*c) - font.firstGlyph;
        glNewList(font.listBase + i, GL_COMPILE);
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
        // The advance is compiled in as a number, so the metrics must already be filled by
        // prepare. It moves the modelview matrix, which is how the next character's point lands
        // further right.
        glTranslatef(font.glyphMetrics[i].cellIncX, font.glyphMetrics[i].cellIncY, 0);
        glEndList();
    }
}

TEST_F(FontTest, OneCharacterIsCentredByHalfItsAdvanceAndHeight)
{
    OutlineFont font(nullptr, "Impact", {.bold = true, .italic = true});
    ASSERT_NE(font.listBase, 0u);
    ASSERT_EQ(font.glyphMetrics.size(), 255u);
    markPens(font, "W");
    // Any base other than the default 0 would do; it lets the later query tell a restored value
    // from a reset one.
    glListBase(7);
    const auto prims = captureFeedback([&] { font.drawCentered("W"); });
    ASSERT_EQ(prims.size(), 1u);
    const GlyphMetricsFloat& m = font.glyphMetrics['W'];
    EXPECT_NEAR(prims[0].vertices[0].x, -m.cellIncX / 2, 1e-5);
    EXPECT_NEAR(prims[0].vertices[0].y, -m.blackBoxY / 2, 1e-5);
    // Glyphs extend from z = 0 back to -depth, so centring the default depth of 0.1 lifts the pen
    // by 0.05.
    EXPECT_NEAR(prims[0].vertices[0].z, 0.05, 1e-5);
    GLint base = -1;
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 7);   // restored
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    // Element 12 of a column-major matrix is the x translation, which the glyph's advance would
    // have changed.
    EXPECT_EQ(matrix[12], 0.0f);   // restored
}

TEST_F(FontTest, LowerCaseAndCapitalsGetDifferentVerticalOffsets)
{
    OutlineFont font(nullptr, "Impact", {.bold = true, .italic = true});
    ASSERT_NE(font.listBase, 0u);
    auto penOf = [&](const char* text) {
        markPens(font, text);
        // A quarter of the size keeps the whole string inside the capture volume.
        const auto prims = captureFeedback([&] {
            glScalef(0.25f, 0.25f, 0.25f);
            font.drawCentered(text);
        });
        EXPECT_EQ(prims.size(), std::strlen(text));
        if (prims.empty())
            return FeedbackVertex{0, 0, 0};
        const FeedbackVertex& v = prims[0].vertices[0];
        // Undoes the quarter scale, so the result is in em units again and can be compared with
        // the metrics.
        return FeedbackVertex{v.x * 4, v.y * 4, v.z * 4};
    };
    const FeedbackVertex lower = penOf("quandrel");
    const FeedbackVertex upper = penOf("QUANDREL");
    float heights = 0, advance = 0;
    for (const char* c = "quandrel"; *c; ++c) {
        heights += font.glyphMetrics[static_cast<unsigned char>(*c)].blackBoxY;
        advance += font.glyphMetrics[static_cast<unsigned char>(*c)].cellIncX;
    }
    // The text is lowered by half the mean glyph height: for eight letters that is heights / 8 /
    // 2, or heights / 16.
    EXPECT_NEAR(lower.y, -heights / 16, 1e-4);
    EXPECT_NEAR(lower.x, -advance / 2, 1e-4);
    EXPECT_GT(lower.y - upper.y, 0.05);   // capitals are taller: their baseline sits lower
}

TEST_F(FontTest, CodesOutsideTheRangeAreSkippedAndEmptyTextDrawsNothing)
{
    OutlineFont font(nullptr, "DejaVu Sans", {.glyphCount = 96, .firstGlyph = 32});   // 32..127
    ASSERT_NE(font.listBase, 0u);
    markPens(font, "AB");
    const auto prims = captureFeedback([&] {
        // The literal is split because a hex escape takes every hex digit that follows, and B is
        // one.
        font.drawCentered("A\xC0"
                          "B\x01");
    });
    ASSERT_EQ(prims.size(), 2u);
    const GlyphMetricsFloat& a = font.glyphMetrics['A' - 32];
    const GlyphMetricsFloat& b = font.glyphMetrics['B' - 32];
    EXPECT_NEAR(prims[0].vertices[0].x, -(a.cellIncX + b.cellIncX) / 2, 1e-5);
    // The skipped codes must not enter the mean either: two letters, halved, give the divisor 4.
    EXPECT_NEAR(prims[0].vertices[0].y, -(a.blackBoxY + b.blackBoxY) / 4, 1e-5);
    EXPECT_NEAR(prims[1].vertices[0].x - prims[0].vertices[0].x, a.cellIncX, 1e-5);
    glFrontFace(GL_CW);
    EXPECT_TRUE(captureFeedback([&] { font.drawCentered(""); }).empty());
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

TEST_F(FontTest, GlyphsBuiltWhenFirstDrawnDrawAsIfBuiltAtOnce)
{
    OutlineFont lazy(nullptr, "Impact", {.bold = true, .italic = true});
    OutlineFont eager(nullptr, "Impact", {.bold = true, .italic = true});
    ASSERT_NE(lazy.listBase, 0u);
    std::string every;
    // Code 0 is left out because it would end the C string; 254 is the last code of a 255-glyph
    // font starting at 0.
    for (int c = 1; c < 255; ++c)
        every += static_cast<char>(c);
    eager.prepare(every.c_str());
    auto drawn = [](OutlineFont& font) {
        return captureFeedback([&] {
            glScalef(0.25f, 0.25f, 0.25f);
            font.drawCentered("Ta");
        });
    };
    const auto fromLazy = drawn(lazy);
    const auto fromEager = drawn(eager);
    ASSERT_FALSE(fromLazy.empty());
    ASSERT_EQ(fromLazy.size(), fromEager.size());
    for (std::size_t i = 0; i < fromLazy.size(); ++i) {
        ASSERT_EQ(fromLazy[i].vertices.size(), fromEager[i].vertices.size());
        for (std::size_t k = 0; k < fromLazy[i].vertices.size(); ++k) {
            // Compared exactly, since building a glyph early or late must not change its numbers
            // at all.
            EXPECT_EQ(fromLazy[i].vertices[k].x, fromEager[i].vertices[k].x);
            EXPECT_EQ(fromLazy[i].vertices[k].y, fromEager[i].vertices[k].y);
        }
    }
    EXPECT_EQ(std::memcmp(&lazy.glyphMetrics['T'], &eager.glyphMetrics['T'], sizeof(GlyphMetricsFloat)), 0);
    EXPECT_EQ(lazy.glyphMetrics['b'].cellIncX, 0.0f);   // never drawn: never built
}

TEST_F(FontTest, HighCodesFollowWindows1252)
{
    OutlineFont font(nullptr, "DejaVu Sans", OutlineFontOptions{});
    ASSERT_NE(font.listBase, 0u);
    const FontFace face("DejaVu Sans", false, false);
    GlyphBuilder builder(face, 0.0f);
    // Code 0x80 is the euro sign in Windows-1252 but U+20AC in Unicode, whereas 0xE9 is the same
    // letter in both.
    font.prepare("\x80\xE9");
    const GlyphMetricsFloat euro = builder.build(0x20AC, true).metrics;
    // Guards the comparison below, which two empty glyphs would also pass.
    EXPECT_GT(euro.blackBoxX, 0.0f);
    EXPECT_EQ(std::memcmp(&font.glyphMetrics[0x80], &euro, sizeof euro), 0);
    const GlyphMetricsFloat eAcute = builder.build(0xE9, true).metrics;
    EXPECT_EQ(std::memcmp(&font.glyphMetrics[0xE9], &eAcute, sizeof eAcute), 0);
}

TEST_F(FontTest, OutlineGlyphsAreLines)
{
    OutlineFont font(nullptr, "DejaVu Sans", {.filled = false, .glyphCount = 96, .firstGlyph = 32});
    ASSERT_NE(font.listBase, 0u);
    const FontFace face("DejaVu Sans", false, false);
    GlyphBuilder builder(face, 0.0f);
    const GlyphShape o = builder.build('o', false);
    const auto prims = captureFeedback([&] { drawGlyphShape(o, false, 0.1f); });
    ASSERT_FALSE(prims.empty());
    // Feedback reports a segment with the reset token where the line stipple restarts, so both
    // tokens stand for lines.
    for (const FeedbackPrimitive& p : prims)
        EXPECT_TRUE(p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN);
}

// A picture to look at: "quandrel" in the Impact face, extruded and lit.
TEST(FontPicture, QuandrelInImpactLit)
{
    GLTestContext gl(960, 360);
    ASSERT_TRUE(gl.ok());
    OutlineFont font(nullptr, "Impact", {.bold = true, .italic = true});
    ASSERT_NE(font.listBase, 0u);
    glClearColor(0.1f, 0.1f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 960.0 / 360.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPos[4] = {-2, 3, 4, 0};
    // The position is transformed by the modelview matrix current at this call. Set while that is
    // still the identity, the light stays fixed to the viewer, and w = 0 makes it directional.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Under lighting glColor has no effect unless it is routed into the material.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    // With culling on, faces wound the wrong way would leave visible gaps in the picture.
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    gluLookAt(0, 0, 3.0, 0, 0, 0, 0, 1, 0);
    glRotatef(-20, 0, 1, 0);
    glRotatef(20, 1, 0, 0);
    glColor3ub(192, 64, 32);
    font.drawCentered("quandrel");
    glFinish();
    const std::string path = std::string(RENDER_TEST_OUTPUT_DIR) + "/quandrel.ppm";
    EXPECT_TRUE(gl.savePpm(path));
    // The text covers a good part of the frame, lit in several shades.
    const std::vector<std::uint8_t> pixels = gl.readPixels();
    int inked = 0, bright = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Only the red byte of each four-byte pixel is read. The background's red is about 0.1 *
        // 255 = 26, well below 60, so it is not counted.
        if (pixels[i] > 60)
            ++inked;
        if (pixels[i] > 150)
            ++bright;
    }
    // This asks for more than a twentieth of the frame, 17280 pixels.
    EXPECT_GT(inked, 960 * 360 / 20);
    EXPECT_GT(bright, 100);
    EXPECT_LT(bright, inked);
}

}   // namespace
