// SPDX-License-Identifier: MIT
// glyph_metrics.h -- the per-glyph metrics record of an outline font
#pragma once

// All values in em units (the font's em square is 1), y up, origin on the
// baseline at the pen position.
struct GlyphMetricsFloat {
    float blackBoxX, blackBoxY;         // width and height of the glyph's tight bounding box
    float glyphOriginX, glyphOriginY;   // upper-left corner of that box relative to the pen
    float cellIncX, cellIncY;           // pen advance to the next glyph
};
