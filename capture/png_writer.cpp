// SPDX-License-Identifier: MIT
// png_writer.cpp -- PNG output compressed by libdeflate, written under a temporary name
#include "capture/png_writer.h"

#include <libdeflate.h>

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Writes the bytes to a new file at `path`; false with errno's reason, naming the file as `name`.
bool writeNewFile(const std::string& path, const std::string& name, const std::uint8_t* bytes, std::size_t size,
                  std::string& error)
{
    platform::NewFile file;
    if (!file.create(path)) {
        error = "cannot create " + path + ": " + std::strerror(errno);   // the temporary itself is the trouble
        return false;
    }
    if (file.writeAt(bytes, size, 0) < size) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    if (!file.close()) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// PNG's big-endian 32-bit integers.
std::uint8_t* put32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
    return at + 4;
}

// A chunk around `size` bytes of data already at at + 8: its length and
// type before them, its CRC (of type and data) after. Returns its end.
std::uint8_t* closeChunk(std::uint8_t* at, const char type[4], std::size_t size)
{
    put32(at, static_cast<std::uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    return put32(at + 8 + size, static_cast<std::uint32_t>(libdeflate_crc32(0, at + 4, size + 4)));
}

// The bytes of the file around its one IDAT chunk: the signature, IHDR (13
// bytes) and sRGB (1) before it, IEND after; each chunk adds 12 bytes.
constexpr std::size_t headBytes = 8 + (12 + 13) + (12 + 1), idatFrame = 12, tailBytes = 12;

// libdeflate at level 2 with no row filter: on the show's frames 1.9 ms and
// 50 KB a 640x480 frame, against zlib level 3's 2.6 ms and 59 KB (levels 1
// and 2 of zlib save under 5 % of its time; a row filter makes files 20 %
// smaller for 15 % more time).
constexpr int deflateLevel = 2;

// The picture's rows as PNG scanlines: filter byte 0 (none), then RGB,
// the fourth byte of each pixel dropped.
void scanlines(std::uint8_t* out, int width, int height, const std::uint8_t* const* rows, PixelOrder pixelOrder)
{
    const int red = pixelOrder == PixelOrder::BGRA ? 2 : 0, blue = 2 - red;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows[y];
        *out++ = 0;
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[red];
            out[1] = in[1];
            out[2] = in[blue];
        }
    }
}

// 8-bit RGB, sRGB, non-interlaced, one IDAT chunk: the whole file into
// `file`, by way of the scanlines in `raw` (both grown as needed, never
// shrunk); its size, or 0 when the memory for the compressor is lacking.
std::size_t encodePng(libdeflate_compressor* compressor, std::vector<std::uint8_t>& raw,
                      std::vector<std::uint8_t>& file, int width, int height, const std::uint8_t* const* rows,
                      PixelOrder pixelOrder)
{
    if (!compressor)
        return 0;
    const std::size_t rawBytes = (static_cast<std::size_t>(width) * 3 + 1) * static_cast<std::size_t>(height);
    if (raw.size() < rawBytes)
        raw.resize(rawBytes);
    scanlines(raw.data(), width, height, rows, pixelOrder);
    const std::size_t most = libdeflate_zlib_compress_bound(compressor, rawBytes);
    if (file.size() < headBytes + idatFrame + most + tailBytes)
        file.resize(headBytes + idatFrame + most + tailBytes);

    std::uint8_t* at = file.data();
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::memcpy(at, signature, sizeof signature);
    at += sizeof signature;
    std::uint8_t* header = at + 8;
    header = put32(header, static_cast<std::uint32_t>(width));
    header = put32(header, static_cast<std::uint32_t>(height));
    const std::uint8_t format[5] = {8, 2, 0, 0, 0};   // depth 8, RGB, deflate, adaptive filtering, no interlace
    std::memcpy(header, format, sizeof format);
    at = closeChunk(at, "IHDR", 13);
    at[8] = 0;   // perceptual rendering intent
    at = closeChunk(at, "sRGB", 1);
    const std::size_t packed = libdeflate_zlib_compress(compressor, raw.data(), rawBytes, at + 8, most);
    if (packed == 0)
        return 0;   // cannot happen within the bound
    at = closeChunk(at, "IDAT", packed);
    at = closeChunk(at, "IEND", 0);
    return static_cast<std::size_t>(at - file.data());
}

}   // namespace

std::string temporaryPngPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of(platform::folderSeparators);
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part";
}

void PngWriter::FreeCompressor::operator()(libdeflate_compressor* freed) const { libdeflate_free_compressor(freed); }

PngWriter::PngWriter() : compressor(libdeflate_alloc_compressor(deflateLevel)) {}

PngWriter::~PngWriter() = default;

bool PngWriter::write(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
                      RowOrder order, PixelOrder pixelOrder)
{
    if (width <= 0 || height <= 0 || !rgba) {
        error = "no picture to write";
        return false;
    }
    // Encoded in memory, so that the file's own write errors (a full disk)
    // keep their reason, into room for the largest file the picture can
    // make: it is compressed once.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    rows.resize(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = rgba + (order == RowOrder::TopFirst ? y : rows.size() - 1 - y) * rowBytes;
    const std::size_t size = encodePng(compressor.get(), raw, file, width, height, rows.data(), pixelOrder);
    if (size == 0) {
        error = "cannot encode " + path + ": out of memory";
        return false;
    }

    // A new file under a temporary name, renamed into place when complete:
    // the frame's name always holds a whole picture, and nothing found at
    // either name (a link, a FIFO) is ever opened.
    const std::string temporary = temporaryPngPath(path);
    if (!platform::removeFileIfThere(temporary)) {
        error = "cannot replace " + temporary + ": " + std::strerror(errno);
        return false;
    }
    if (!writeNewFile(temporary, path, file.data(), size, error)) {
        platform::removeFileIfThere(temporary);
        return false;
    }
    if (!platform::renameReplacing(temporary, path)) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        platform::removeFileIfThere(temporary);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
              RowOrder order, PixelOrder pixelOrder)
{
    return PngWriter().write(path, width, height, rgba, error, order, pixelOrder);
}

bool PngWriterPool::write(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
                          RowOrder order, PixelOrder pixelOrder)
{
    std::unique_ptr<PngWriter> writer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!idle.empty()) {
            writer = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (!writer)
        writer = std::make_unique<PngWriter>();
    const bool written = writer->write(path, width, height, rgba, error, order, pixelOrder);
    std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(std::move(writer));
    return written;
}
