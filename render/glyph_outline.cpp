// SPDX-License-Identifier: MIT
// glyph_outline.cpp -- outline flattening, GLU tessellation and extrusion of glyphs
#include "render/glyph_outline.h"

#include "render/font_face.h"

#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>

namespace {

// ---- flattening ------------------------------------------------------------

struct Flattener {
    std::vector<std::vector<GlyphPoint>>& contours;
    double tolerance;   // font units
    double scale;       // font units to em
    FT_Vector last{0, 0};
    std::size_t points = 0;

    void add(double x, double y)
    {
        if (!std::isfinite(x) || !std::isfinite(y) || contours.empty() || points >= GlyphBuilder::maxPointsPerGlyph)
            return;
        const GlyphPoint p{x * scale, y * scale};
        std::vector<GlyphPoint>& contour = contours.back();
        if (!contour.empty() && contour.back().x == p.x && contour.back().y == p.y)
            return;   // a repeated point gives a zero-length edge
        contour.push_back(p);
        ++points;
    }

    int segmentsFor(double secondDifference) const
    {
        // Piecewise-linear error over n equal steps of t is at most |B''| / (8 n^2).
        const double n = std::ceil(std::sqrt(secondDifference / (8.0 * tolerance)));
        if (!(n >= 1.0))
            return 1;
        return static_cast<int>(std::min<double>(n, GlyphBuilder::maxSegmentsPerCurve));
    }
};

Flattener& flattener(void* user) { return *static_cast<Flattener*>(user); }

int moveTo(const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    f.contours.emplace_back();
    f.add(static_cast<double>(to->x), static_cast<double>(to->y));
    f.last = *to;
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    f.add(static_cast<double>(to->x), static_cast<double>(to->y));
    f.last = *to;
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    const double x0 = f.last.x, y0 = f.last.y, x1 = control->x, y1 = control->y, x2 = to->x, y2 = to->y;
    // B'' = 2 (P0 - 2 P1 + P2)
    const int n = f.segmentsFor(2.0 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, s = 1.0 - t;
        f.add(s * s * x0 + 2 * s * t * x1 + t * t * x2, s * s * y0 + 2 * s * t * y1 + t * t * y2);
    }
    f.last = *to;
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    const double x0 = f.last.x, y0 = f.last.y, x1 = control1->x, y1 = control1->y;
    const double x2 = control2->x, y2 = control2->y, x3 = to->x, y3 = to->y;
    // |B''| <= 6 max(|P0 - 2 P1 + P2|, |P1 - 2 P2 + P3|)
    const double d =
        std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = f.segmentsFor(6.0 * d);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, s = 1.0 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
        f.add(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
    }
    f.last = *to;
    return 0;
}

double signedArea(const std::vector<GlyphPoint>& contour)
{
    double area = 0;
    for (std::size_t i = 0, n = contour.size(); i < n; ++i) {
        const GlyphPoint& a = contour[i];
        const GlyphPoint& b = contour[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// ---- building steps ----------------------------------------------------------

// The glyph of a code in font units, unhinted and untransformed; null when the
// face cannot load it or it is not an outline.
FT_GlyphSlot loadOutline(const FontFace& face, unsigned code)
{
    if (!face.ok())
        return nullptr;
    const FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    if (FT_Load_Glyph(face.face(), face.glyphIndex(code), flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face.face()->glyph;
    return slot->format == FT_GLYPH_FORMAT_OUTLINE ? slot : nullptr;
}

// The bold and italic the face lacks, synthesised on the outline. Returns the
// advance (font units), widened by the emboldening strength.
double applySyntheticStyle(const FontFace& face, FT_Outline& outline, double advance)
{
    const double em = face.face()->units_per_EM;
    if (face.embolden() && outline.n_points > 0) {
        const FT_Pos strength = static_cast<FT_Pos>(em / 24.0);
        FT_Outline_Embolden(&outline, strength);
        advance += static_cast<double>(strength);
    }
    if (face.hasTransform()) {
        FT_Matrix matrix = face.transform();
        FT_Outline_Transform(&outline, &matrix);
    }
    return advance;
}

// Black box and origin from the outline's exact bounds (curves included), in em units.
void measureBlackBox(FT_Outline& outline, double scale, GlyphMetricsFloat& m)
{
    FT_BBox box;
    if (FT_Outline_Get_BBox(&outline, &box) == 0) {
        m.blackBoxX = static_cast<float>(static_cast<double>(box.xMax - box.xMin) * scale);
        m.blackBoxY = static_cast<float>(static_cast<double>(box.yMax - box.yMin) * scale);
        m.glyphOriginX = static_cast<float>(static_cast<double>(box.xMin) * scale);
        m.glyphOriginY = static_cast<float>(static_cast<double>(box.yMax) * scale);
    }
}

// The outline's curves as polylines in em units; false when FreeType rejects the outline.
bool flattenOutline(FT_Outline& outline, double tolerance, double scale, std::vector<std::vector<GlyphPoint>>& contours)
{
    Flattener flat{contours, tolerance, scale};
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    return FT_Outline_Decompose(&outline, &funcs, &flat) == 0;
}

// Closed loops without the repeated start; loops of fewer than 3 points enclose nothing.
void closeContours(std::vector<std::vector<GlyphPoint>>& contours)
{
    for (std::vector<GlyphPoint>& c : contours)
        while (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y)
            c.pop_back();
    std::erase_if(contours, [](const std::vector<GlyphPoint>& c) { return c.size() < 3; });
}

// The outline's own orientation flag; where FreeType cannot tell, the sign of
// the loops' total area (clockwise outer loops give a negative one).
bool outerLoopsClockwise(FT_Outline& outline, const std::vector<std::vector<GlyphPoint>>& contours)
{
    switch (FT_Outline_Get_Orientation(&outline)) {
    case FT_ORIENTATION_TRUETYPE:
        return true;
    case FT_ORIENTATION_POSTSCRIPT:
        return false;
    default: {
        double area = 0;
        for (const auto& c : contours)
            area += signedArea(c);
        return area <= 0;
    }
    }
}

// ---- tessellator callbacks ---------------------------------------------------

using TessCallback = void (*)();

GlyphBuilder& builder(void* data) { return *static_cast<GlyphBuilder*>(data); }

void onBegin(GLenum, void* data) { builder(data).tessBegin(); }
void onVertex(void* vertex, void* data) { builder(data).tessVertex(static_cast<const GLdouble*>(vertex)); }
void onEnd(void*) {}
void onEdgeFlag(GLboolean, void*) {}   // registering it makes the tessellator emit plain triangles
void onCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** out, void* data)
{
    builder(data).tessCombine(coords, vertexData, weight, out);
}
void onError(GLenum error, void* data) { builder(data).tessError(error); }

}   // namespace

// ---- GlyphBuilder -------------------------------------------------------------

GlyphBuilder::GlyphBuilder(const FontFace& face, float deviation) : face_(face)
{
    const double em = face.ok() ? face.face()->units_per_EM : 1.0;
    const double d = std::isfinite(deviation) ? std::max<double>(deviation, finestDeviation) : finestDeviation;
    tolerance_ = d * em;

    tess_ = gluNewTess();
    if (tess_) {
        gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(onBegin));
        gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(onVertex));
        gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(onEnd));
        gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(onEdgeFlag));
        gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(onCombine));
        gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(onError));
        gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // Seen from +z the interior comes out anticlockwise; the back face
        // (normal -z) reuses the same triangles in reverse order.
        gluTessNormal(tess_, 0.0, 0.0, 1.0);
    }
}

GlyphBuilder::~GlyphBuilder()
{
    if (tess_)
        gluDeleteTess(tess_);
}

GlyphShape GlyphBuilder::build(unsigned code, bool filled)
{
    GlyphShape shape;
    const FT_GlyphSlot slot = loadOutline(face_, code);
    if (!slot)
        return shape;
    const double em = face_.face()->units_per_EM;
    const double scale = 1.0 / em;
    FT_Outline& outline = slot->outline;
    const double advance = applySyntheticStyle(face_, outline, static_cast<double>(slot->advance.x));

    GlyphMetricsFloat& m = shape.metrics;
    m.cellIncX = static_cast<float>(advance * scale);
    m.cellIncY = static_cast<float>(static_cast<double>(slot->advance.y) * scale);
    if (outline.n_points == 0)
        return shape;
    measureBlackBox(outline, scale, m);

    if (!flattenOutline(outline, tolerance_, scale, shape.contours)) {
        shape.contours.clear();
        return shape;
    }
    closeContours(shape.contours);
    shape.clockwiseOuter = outerLoopsClockwise(outline, shape.contours);

    if (filled && !shape.contours.empty())
        tessellate(shape);
    return shape;
}

void GlyphBuilder::tessellate(GlyphShape& shape)
{
    if (!tess_) {
        shape.tessellationFailed = true;
        return;
    }
    tessVertices_.clear();
    tessOutput_.clear();
    tessFailed_ = false;
    gluTessBeginPolygon(tess_, this);
    for (const std::vector<GlyphPoint>& contour : shape.contours) {
        gluTessBeginContour(tess_);
        for (const GlyphPoint& p : contour) {
            std::array<GLdouble, 3>& v = tessVertices_.emplace_back(std::array<GLdouble, 3>{p.x, p.y, 0.0});
            gluTessVertex(tess_, v.data(), v.data());
        }
        gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);

    if (tessFailed_ || tessOutput_.size() % 3 != 0) {
        shape.tessellationFailed = true;
    } else {
        shape.triangles.reserve(tessOutput_.size());
        for (const GLdouble* v : tessOutput_)
            shape.triangles.push_back({v[0], v[1]});
    }
    tessOutput_.clear();
    tessVertices_.clear();
}

void GlyphBuilder::tessBegin() {}

void GlyphBuilder::tessVertex(const GLdouble* vertex) { tessOutput_.push_back(vertex); }

void GlyphBuilder::tessCombine(const GLdouble coords[3], void* [4], const GLfloat[4], void** out)
{
    // The tessellator computed the intersection; keep it until the polygon ends.
    std::array<GLdouble, 3>& v = tessVertices_.emplace_back(std::array<GLdouble, 3>{coords[0], coords[1], 0.0});
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
        tessFailed_ = true;
        v = {0.0, 0.0, 0.0};
    }
    *out = v.data();
}

void GlyphBuilder::tessError(GLenum) { tessFailed_ = true; }

// ---- drawing -------------------------------------------------------------------

namespace {

struct EdgeNormal {
    double x, y;
};

// Outward normal of the edge a->b in the x-y plane.
EdgeNormal edgeNormal(const GlyphPoint& a, const GlyphPoint& b, bool clockwiseOuter)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    }
    // Clockwise loops have the ink on their right, so outside is on the left.
    return clockwiseOuter ? EdgeNormal{-dy, dx} : EdgeNormal{dy, -dx};
}

EdgeNormal unit(EdgeNormal n)
{
    const double length = std::hypot(n.x, n.y);
    return length > 0 ? EdgeNormal{n.x / length, n.y / length} : n;
}

// Interleaved position and normal, three floats each, for glInterleavedArrays(GL_N3F_V3F).
struct ArrayVertex {
    float nx, ny, nz, x, y, z;
};

void addSideWalls(const GlyphShape& shape, double depth, std::vector<ArrayVertex>& out)
{
    // Edges meeting at less than this angle share a smoothed normal; sharper corners keep a crease.
    constexpr double smoothCos = 0.866;   // 30 degrees
    const float zb = static_cast<float>(-depth);
    std::vector<EdgeNormal> edge;
    for (const std::vector<GlyphPoint>& c : shape.contours) {
        const std::size_t n = c.size();
        edge.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            edge[i] = edgeNormal(c[i], c[(i + 1) % n], shape.clockwiseOuter);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const EdgeNormal& prev = edge[(i + n - 1) % n];
            const EdgeNormal& self = edge[i];
            const EdgeNormal& next = edge[j];
            EdgeNormal na = self, nb = self;
            if (prev.x * self.x + prev.y * self.y >= smoothCos)
                na = unit({prev.x + self.x, prev.y + self.y});
            if (self.x * next.x + self.y * next.y >= smoothCos)
                nb = unit({self.x + next.x, self.y + next.y});
            const float ax = static_cast<float>(c[i].x), ay = static_cast<float>(c[i].y);
            const float bx = static_cast<float>(c[j].x), by = static_cast<float>(c[j].y);
            const float nax = static_cast<float>(na.x), nay = static_cast<float>(na.y);
            const float nbx = static_cast<float>(nb.x), nby = static_cast<float>(nb.y);
            const ArrayVertex fa{nax, nay, 0, ax, ay, 0}, ba{nax, nay, 0, ax, ay, zb};
            const ArrayVertex fb{nbx, nby, 0, bx, by, 0}, bb{nbx, nby, 0, bx, by, zb};
            // Quad front a, front b, back b, back a is anticlockwise seen from
            // outside for clockwise loops; the other way round otherwise.
            if (shape.clockwiseOuter)
                out.insert(out.end(), {fa, fb, bb, fa, bb, ba});
            else
                out.insert(out.end(), {fa, ba, bb, fa, bb, fb});
        }
    }
}

}   // namespace

void drawGlyphShape(const GlyphShape& shape, bool filled, float depth)
{
    const double d = depth;
    const bool extruded = d != 0.0 && std::isfinite(d);
    if (filled) {
        if (shape.tessellationFailed || shape.triangles.empty())
            return;
        // One array of triangles for the whole glyph: front, back, then the
        // walls; inside a list, glDrawArrays stores a copy of the data.
        std::vector<ArrayVertex> array;
        array.reserve(shape.triangles.size() * 2 + (extruded ? 6 * shape.triangles.size() : 0));
        for (const GlyphPoint& p : shape.triangles)
            array.push_back({0, 0, 1, static_cast<float>(p.x), static_cast<float>(p.y), 0});
        if (extruded) {
            const float zb = static_cast<float>(-d);
            for (std::size_t i = shape.triangles.size(); i-- > 0;)
                array.push_back(
                    {0, 0, -1, static_cast<float>(shape.triangles[i].x), static_cast<float>(shape.triangles[i].y), zb});
            addSideWalls(shape, d, array);
        }
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glInterleavedArrays(GL_N3F_V3F, 0, array.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(array.size()));
        glPopClientAttrib();
        return;
    }
    for (const std::vector<GlyphPoint>& c : shape.contours) {
        glBegin(GL_LINE_LOOP);
        for (const GlyphPoint& p : c)
            glVertex3d(p.x, p.y, 0);
        glEnd();
    }
    if (!extruded)
        return;
    for (const std::vector<GlyphPoint>& c : shape.contours) {
        glBegin(GL_LINE_LOOP);
        for (const GlyphPoint& p : c)
            glVertex3d(p.x, p.y, -d);
        glEnd();
    }
    glBegin(GL_LINES);
    for (const std::vector<GlyphPoint>& c : shape.contours)
        for (const GlyphPoint& p : c) {
            glVertex3d(p.x, p.y, 0);
            glVertex3d(p.x, p.y, -d);
        }
    glEnd();
}
