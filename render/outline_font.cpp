// SPDX-License-Identifier: MIT
// outline_font.cpp -- building the glyph display lists and drawing centred text
#include "render/outline_font.h"

#include "render/font_face.h"
#include "render/glyph_outline.h"

#include <cstring>

namespace {
// Beyond this a request is not a font (codes stop at U+10FFFF).
constexpr int maxGlyphCount = 0x110000;
}   // namespace

namespace {
bool validGlyphCount(int count) { return count > 0 && count <= maxGlyphCount; }
}   // namespace

// An invalid glyph count skips the font lookup and passes a null face, which the other constructor
// turns into an empty font.
OutlineFont::OutlineFont(platform::WindowHandle, const char* faceName, const OutlineFontOptions& options)
    : OutlineFont(validGlyphCount(options.glyphCount)
                      ? std::make_unique<FontFace>(faceName, options.bold, options.italic)
                      : nullptr,
                  options)
{
}

OutlineFont::OutlineFont(std::unique_ptr<FontFace> face, const OutlineFontOptions& options)
    : depth(options.depth), listBase(0), firstGlyph(options.firstGlyph), glyphCount(options.glyphCount),
      filled_(options.filled)
{
    // Returning early leaves listBase 0, which the other methods test before they touch any list.
    if (!validGlyphCount(glyphCount) || !face || !face->ok())
        return;
    const GLuint base = glGenLists(glyphCount);
    if (base == 0)
        return;
    listBase = base;
    glyphMetrics.resize(static_cast<std::size_t>(glyphCount));
    built_.assign(static_cast<std::size_t>(glyphCount), false);
    // The builder reads the face object itself, which stays in place when its ownership moves on
    // the next line.
    builder_ = std::make_unique<GlyphBuilder>(*face, options.deviation);
    face_ = std::move(face);
}

void OutlineFont::buildGlyph(int offset)
{
    const std::size_t i = static_cast<std::size_t>(offset);
    built_[i] = true;
    // Widened so that a large firstGlyph cannot overflow the sum. A code outside the Unicode range
    // gets an empty list that does not advance.
    const long long code = static_cast<long long>(firstGlyph) + offset;
    glNewList(listBase + static_cast<GLuint>(offset), GL_COMPILE);
    if (code >= 0 && code < maxGlyphCount) {
        const GlyphShape shape = builder_->build(static_cast<unsigned>(code), filled_);
        drawGlyphShape(shape, filled_, depth);
        glyphMetrics[i] = shape.metrics;
        // Recorded in the list, so the next glyph of a glCallLists run starts at the end of this
        // cell.
        glTranslatef(shape.metrics.cellIncX, shape.metrics.cellIncY, 0.0f);
    }
    glEndList();
}

void OutlineFont::prepare(const char* text)
{
    if (listBase == 0 || !text)
        return;
    // Read as unsigned, so bytes from 0x80 up give codes 128 to 255 instead of negative ones.
    for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (hasGlyph(*c) && !built_[static_cast<std::size_t>(*c - firstGlyph)])
            buildGlyph(*c - firstGlyph);
}

OutlineFont::~OutlineFont()
{
    if (listBase != 0)
        glDeleteLists(listBase, glyphCount);
}

void OutlineFont::drawCentered(const char* text)
{
    glFrontFace(GL_CCW);
    if (listBase == 0 || !text)
        return;
    // Has to precede the measuring loop, since the metrics of an unbuilt glyph are still zero.
    prepare(text);
    const auto* codes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t length = std::strlen(text);

    float sx = 0.0f, sy = 0.0f;
    int n = 0;
    bool allInRange = true;
    for (std::size_t i = 0; i < length; ++i) {
        if (!hasGlyph(codes[i])) {
            allInRange = false;
            continue;
        }
        const GlyphMetricsFloat& m = glyphMetrics[static_cast<std::size_t>(codes[i] - firstGlyph)];
        // Both sums run negative, ready to be used as offsets: advances 0.5 and 0.7 give tx =
        // -0.6, heights 0.6 and 0.8 give ty = -1.4 / 4 = -0.35.
        sx = sx - m.cellIncX;
        sy = sy - m.blackBoxY;
        ++n;
    }
    if (n == 0)
        return;

    glPushMatrix();
    const float tx = sx / 2;
    const float ty = sy / (2 * n);
    const float tz = depth / 2;
    glTranslated(tx, ty, tz);
    glPushAttrib(GL_LIST_BIT);
    // With listBase 1 and firstGlyph 32, code 65 calls list 1 - 32 + 65 = 34. The unsigned base
    // may wrap below zero; adding the code wraps it back.
    glListBase(listBase - static_cast<GLuint>(firstGlyph));
    if (allInRange) {
        glCallLists(static_cast<GLsizei>(n), GL_UNSIGNED_BYTE, codes);
    } else {
        // Hand the drawable codes over in chunks from a fixed buffer.
        unsigned char chunk[256];
        std::size_t used = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (!hasGlyph(codes[i]))
                continue;
            chunk[used++] = codes[i];
            // 300 drawable codes go out as 256 and then 44; the matrix carries the advance from
            // one call to the next.
            if (used == sizeof chunk) {
                glCallLists(static_cast<GLsizei>(used), GL_UNSIGNED_BYTE, chunk);
                used = 0;
            }
        }
        if (used > 0)
            glCallLists(static_cast<GLsizei>(used), GL_UNSIGNED_BYTE, chunk);
    }
    glPopAttrib();
    // Also undoes the advances that the glyph lists added.
    glPopMatrix();
}
