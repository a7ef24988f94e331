// SPDX-License-Identifier: MIT
// png_writer.h -- one captured frame as a PNG file
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct libdeflate_compressor;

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
// text for the file's own failures) and removes what it wrote.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
              RowOrder order = RowOrder::TopFirst, PixelOrder pixelOrder = PixelOrder::RGBA);

// writePng for one file after another: the compressor and the buffers are
// made once and kept. One thread at a time.
//
// Owned here rather than kept per thread (thread_local): with MinGW's
// emulated thread-local storage, a thread's storage can be freed before the
// destructors of its objects run as the thread ends, and those destructors
// then free memory twice.
class PngWriter {
public:
    PngWriter();
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool write(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
               RowOrder order = RowOrder::TopFirst, PixelOrder pixelOrder = PixelOrder::RGBA);

private:
    struct FreeCompressor {
        void operator()(libdeflate_compressor* freed) const;
    };
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;   // null when memory was lacking
    std::vector<std::uint8_t> raw;                                       // the scanlines
    std::vector<std::uint8_t> file;                                      // the encoded file
    std::vector<const std::uint8_t*> rows;
};

// writePng for several threads at once: each call takes a PngWriter no other
// call is using (made when none is free), so there are as many as calls
// that ever ran together.
class PngWriterPool {
public:
    bool write(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
               RowOrder order = RowOrder::TopFirst, PixelOrder pixelOrder = PixelOrder::RGBA);

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<PngWriter>> idle;
};

// ".NAME.part" beside "NAME": where writePng writes before the rename.
std::string temporaryPngPath(const std::string& path);
