// SPDX-License-Identifier: MIT
// glyph_outline.h -- one glyph's outline flattened, tessellated and extruded
//
// Coordinates are em units (the em square is 1), x right, y up, pen at the
// origin on the baseline. The extruded glyph spans z = 0 (front, normal +z)
// to z = -depth (back, normal -z); front faces wind counter-clockwise seen
// from outside, side walls carry outward normals.
#pragma once

#include "render/glyph_metrics.h"

#include <GL/glu.h>

#include <array>
#include <deque>
#include <vector>

class FontFace;

struct GlyphPoint {
    double x, y;
};

struct GlyphShape {
    std::vector<std::vector<GlyphPoint>> contours;   // closed loops, end point not repeated
    bool clockwiseOuter = true;                      // outer loops run clockwise (TrueType), else anticlockwise
    std::vector<GlyphPoint> triangles;               // filled interior, 3 per triangle, anticlockwise from +z
    bool tessellationFailed = false;                 // the tessellator reported an error: no faces
    GlyphMetricsFloat metrics{};
};

// Turns glyph outlines into shapes. Holds one GLU tessellator (no GL context
// needed to build shapes; drawing needs one).
class GlyphBuilder {
public:
    // deviation: largest chordal distance between a curve and its segments, in
    // em units; values below the finest step (0 included) use the finest step.
    GlyphBuilder(const FontFace& face, float deviation);
    ~GlyphBuilder();
    GlyphBuilder(const GlyphBuilder&) = delete;
    GlyphBuilder& operator=(const GlyphBuilder&) = delete;

    static constexpr double finestDeviation = 1.0 / 2048.0;   // em units
    static constexpr int maxSegmentsPerCurve = 256;
    static constexpr std::size_t maxPointsPerGlyph = 1 << 18;   // a hostile font cannot blow up a glyph

    // Builds the shape of a character code (see FontFace::glyphIndex). A code
    // the face cannot load gives an empty shape with zero metrics.
    // filled: tessellate the interior (polygon glyphs); lines need only contours.
    GlyphShape build(unsigned code, bool filled);

    // Tessellator callbacks reach the builder through these.
    void tessBegin();
    void tessVertex(const GLdouble* vertex);
    void tessCombine(const GLdouble coords[3], void* data[4], const GLfloat weight[4], void** out);
    void tessError(GLenum error);

private:
    void tessellate(GlyphShape& shape);

    const FontFace& face_;
    double tolerance_;   // font units
    GLUtesselator* tess_ = nullptr;
    std::deque<std::array<GLdouble, 3>> tessVertices_;   // must not move while a polygon is open
    std::vector<const GLdouble*> tessOutput_;
    bool tessFailed_ = false;
};

// Issues the GL calls that draw the shape (no display list, no advance):
// filled gives triangles for front, back and side walls, else line loops of
// the front and back contours joined by lines. depth 0 gives the front only.
void drawGlyphShape(const GlyphShape& shape, bool filled, float depth);
