// outline_font.h -- extruded 3D text from a system font, one display list per character code
//
// The glyph of code c is list listBase + (c - firstGlyph) and its metrics are
// glyphMetrics[c - firstGlyph], for codes firstGlyph .. firstGlyph + glyphCount - 1.
// A list draws its glyph in the x-y plane with the em square 1 unit high,
// extruded from z = 0 to z = -depth, and ends by translating by the glyph's
// cell increment. Codes are bytes read as Windows-1252.
// Construction and drawing need the GL context the font is built for, current
// on the main thread; the lists belong to that context.
#pragma once

#include "render/glyph_metrics.h"

#include <GL/gl.h>

#include <vector>

namespace platform {
struct WindowRecord;   // the window system's window (platform/messages.h); only named here
using WindowHandle = WindowRecord*;
}   // namespace platform

class OutlineFont {
public:
    // window: the window whose context is current (unused here, may be null).
    // faceName: family name resolved through fontconfig; a face that cannot be
    // found (only an unrelated fallback) leaves the font empty: no lists, no
    // metrics, drawCentered draws nothing.
    // bold: weight 700 instead of 400; italic: the italic face.
    // filled: polygon glyphs, else outline lines.
    // deviation: largest chordal distance of curve segments, em units (0: finest).
    // depth: extrusion along -z, em units.
    OutlineFont(platform::WindowHandle window, const char* faceName, bool bold, bool italic, bool filled,
                float deviation, float depth, int glyphCount, int firstGlyph);
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // Draws the zero-terminated text centred on the current origin: its total
    // advance centred on x = 0, the baseline half the mean black-box height of
    // its glyphs below y = 0, the slab centred on z = 0. Leaves the front face
    // GL_CCW; restores the matrix and the list base. Codes without a glyph are
    // skipped (neither measured nor drawn). Allocates nothing.
    void drawCentered(const char* text);

    float depth;
    GLuint listBase;   // 0: no lists were built
    int firstGlyph;
    int glyphCount;
    std::vector<GlyphMetricsFloat> glyphMetrics;   // empty when no lists were built

private:
    bool hasGlyph(unsigned char code) const
    {
        const int offset = static_cast<int>(code) - firstGlyph;
        return offset >= 0 && offset < glyphCount;
    }
};
