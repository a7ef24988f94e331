// SPDX-License-Identifier: MIT
// png_writer.h -- one captured frame as a PNG file
#pragma once

#include <cstdint>
#include <string>

enum class PixelOrder {
    RGBA,   // red first
    BGRA,   // blue first: what the capture reads back (the framebuffer's own order, the cheapest read)
};

enum class RowOrder {
    TopFirst,      // the picture's top row comes first in memory
    BottomFirst,   // as glReadPixels gives it
};

// Writes width x height pixels, given as RGBA (or BGRA) bytes (rows packed, no
// padding), as an 8-bit RGB PNG (the framebuffer's alpha is not part of the
// picture). Fast compression settings: a capture writes thousands of
// these. The same pixels give the same bytes. The file is written whole under a
// temporary name beside it (temporaryPngPath) and renamed to `path`, which
// never holds a partial picture and is never opened (a link or FIFO there
// is replaced, not followed). Returns false with a reason in error (errno's
// text for the file's own failures) and removes what it wrote. Safe to call
// on several threads at once.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
              RowOrder order = RowOrder::TopFirst, PixelOrder pixelOrder = PixelOrder::RGBA);

// ".NAME.part" beside "NAME": where writePng writes before the rename.
std::string temporaryPngPath(const std::string& path);
