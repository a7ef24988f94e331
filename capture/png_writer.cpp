// SPDX-License-Identifier: MIT
// png_writer.cpp -- PNG output through libpng's simplified write interface, written under a temporary name
#include "capture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>    // open, O_CREAT, O_EXCL, O_NOFOLLOW
#include <unistd.h>   // write, close, unlink
#include <vector>
#ifdef _WIN32
#include "capture/posix_io_win.h"   // O_CLOEXEC, O_NOFOLLOW, renameReplacing
#endif

namespace {

// Writes the bytes to a new file at `path`; false with errno's reason, naming the file as `name`.
bool writeNewFile(const std::string& path, const std::string& name, const std::uint8_t* bytes, std::size_t size,
                  std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);   // the temporary itself is the trouble
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + name + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The encoded file, in memory: libpng's output callback appends to it.
struct MemoryOut {
    std::uint8_t* data;
    std::size_t capacity;
    std::size_t used;
};

extern "C" void appendToMemory(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<MemoryOut*>(png_get_io_ptr(png));
    if (size > out->capacity - out->used)
        png_error(png, "the picture does not fit its buffer");
    std::memcpy(out->data + out->used, data, size);
    out->used += size;
}

extern "C" void flushNothing(png_structp) {}

// libpng's reason for an error, copied into a plain buffer: nothing that
// could throw runs between libpng's frames.
struct Reason {
    char text[200];
};

extern "C" void keepMessage(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<Reason*>(png_get_error_ptr(png));
    std::snprintf(reason->text, sizeof reason->text, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void ignoreWarning(png_structp, png_const_charp) {}

// 8-bit RGB, sRGB, no filtering, zlib level 3: the fast settings of libpng's
// simplified writer, whose files these are byte for byte. libpng drops the
// fourth byte of each pixel and, for BGRA, swaps red and blue as it takes
// each row, so no RGB copy of the picture is made. No C++ object lives
// between the setjmp and a png_error's longjmp back to it.
bool encodePng(MemoryOut& out, int width, int height, const std::uint8_t* const* rows, PixelOrder pixelOrder,
               Reason& reason)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, keepMessage, ignoreWarning);
    if (!png) {
        std::snprintf(reason.text, sizeof reason.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!reason.text[0])
            std::snprintf(reason.text, sizeof reason.text, "out of memory");
        return false;
    }
    png_set_benign_errors(png, 0);
    png_set_write_fn(png, &out, appendToMemory, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);   // on writing: the fourth byte is dropped
    if (pixelOrder == PixelOrder::BGRA)
        png_set_bgr(png);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
    png_set_compression_level(png, 3);
    png_write_rows(png, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Puts the finished file in place of any earlier one at `to`.
bool renameOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return renameReplacing(from.c_str(), to.c_str()) == 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}   // namespace

std::string temporaryPngPath(const std::string& path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part";
}

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
              RowOrder order, PixelOrder pixelOrder)
{
    if (width <= 0 || height <= 0 || !rgba) {
        error = "no picture to write";
        return false;
    }
    // One file buffer per thread, reused frame after frame (grown, never
    // shrunk: a resize back up would clear it every frame).
    thread_local std::vector<std::uint8_t> file;
    thread_local std::vector<const std::uint8_t*> rows;
    // Encoded in memory, so that the file's own write errors (a full disk)
    // keep their reason, into room for the largest file the picture can make
    // (libpng's own bound): it is compressed once.
    png_image bound{};
    bound.version = PNG_IMAGE_VERSION;
    bound.width = static_cast<png_uint_32>(width);
    bound.height = static_cast<png_uint_32>(height);
    bound.format = PNG_FORMAT_RGB;
    const std::size_t most = PNG_IMAGE_PNG_SIZE_MAX(bound);
    if (file.size() < most)
        file.resize(most);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    rows.resize(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = rgba + (order == RowOrder::TopFirst ? y : rows.size() - 1 - y) * rowBytes;
    MemoryOut out{file.data(), file.size(), 0};
    Reason reason{};
    if (!encodePng(out, width, height, rows.data(), pixelOrder, reason)) {
        error = "cannot encode " + path + ": " + reason.text;
        return false;
    }
    const std::size_t size = out.used;

    // A new file under a temporary name, renamed into place when complete:
    // the frame's name always holds a whole picture, and nothing found at
    // either name (a link, a FIFO) is ever opened.
    const std::string temporary = temporaryPngPath(path);
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + temporary + ": " + std::strerror(errno);
        return false;
    }
    if (!writeNewFile(temporary, path, file.data(), size, error)) {
        unlink(temporary.c_str());
        return false;
    }
    if (!renameOver(temporary, path)) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
