// SPDX-License-Identifier: MIT
// outline_font.h -- extruded 3D text from a system font, one display list per character code
//
// The glyph of code c is list listBase + (c - firstGlyph) and its metrics are
// glyphMetrics[c - firstGlyph], for codes firstGlyph .. firstGlyph + glyphCount - 1.
// The list names are reserved at construction, but a glyph's list and metrics
// are made the first time a text holding it is prepared or drawn: a font of 255
// codes of which a show draws 35 builds 35 glyphs. The lists are the same
// whenever they are made, so the picture does not depend on when.
// A list draws its glyph in the x-y plane with the em square 1 unit high,
// extruded from z = 0 to z = -depth, and ends by translating by the glyph's
// cell increment. Codes are bytes read as Windows-1252.
// Construction and drawing need the GL context the font is built for, current
// on the main thread; the lists belong to that context.
#pragma once

#include "render/glyph_metrics.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

class FontFace;
class GlyphBuilder;

namespace platform {
struct WindowRecord;   // the window system's window (platform/messages.h); only named here
using WindowHandle = WindowRecord*;
}   // namespace platform

// How an OutlineFont builds its glyphs; name the fields you set
// (OutlineFont(window, "Impact", {.bold = true, .italic = true})).
struct OutlineFontOptions {
    bool bold = false;        // weight 700 instead of 400
    bool italic = false;      // the italic face
    bool filled = true;       // polygon glyphs, else outline lines
    float deviation = 0.0f;   // largest chordal distance of curve segments, em units (0: finest)
    float depth = 0.1f;       // extrusion along -z, em units
    int glyphCount = 255;     // codes firstGlyph .. firstGlyph + glyphCount - 1 get a list
    int firstGlyph = 0;
};

class OutlineFont {
public:
    // window: the window whose context is current (unused here, may be null).
    // faceName: family name resolved through fontconfig; a face that cannot be
    // found (only an unrelated fallback) leaves the font empty: no lists, no
    // metrics, drawCentered draws nothing. Keeps the face open to build glyphs later.
    OutlineFont(platform::WindowHandle window, const char* faceName, const OutlineFontOptions& options);
    // The same with a face already looked up (on any thread: the lookup needs
    // no GL context); a null or empty face leaves the font empty. The face
    // must have been asked for with the options' bold and italic.
    OutlineFont(std::unique_ptr<FontFace> face, const OutlineFontOptions& options);
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // Draws the zero-terminated text centred on the current origin: its total
    // advance centred on x = 0, the baseline half the mean black-box height of
    // its glyphs below y = 0, the slab centred on z = 0. Leaves the front face
    // GL_CCW; restores the matrix and the list base. Codes without a glyph are
    // skipped (neither measured nor drawn). Allocates nothing.
    void drawCentered(const char* text);

    // Builds the lists and metrics of the text's glyphs that are not built yet
    // (drawCentered does it first). Not while a display list is being compiled:
    // a glyph's own list cannot be made inside another.
    void prepare(const char* text);

    float depth;
    GLuint listBase;   // 0: no lists were built
    int firstGlyph;
    int glyphCount;
    std::vector<GlyphMetricsFloat> glyphMetrics;   // empty when no lists were built; zero until a glyph is built

private:
    bool hasGlyph(unsigned char code) const
    {
        const int offset = static_cast<int>(code) - firstGlyph;
        return offset >= 0 && offset < glyphCount;
    }
    void buildGlyph(int offset);

    std::unique_ptr<FontFace> face_;          // null when no lists were built
    std::unique_ptr<GlyphBuilder> builder_;   // reads *face_; declared after it, so destroyed first
    bool filled_;
    std::vector<bool> built_;   // per offset: list and metrics made
};
