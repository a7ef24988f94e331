// SPDX-License-Identifier: MIT
// png_writer.cpp -- PNG output through libpng's simplified write interface, written under a temporary name
#include "capture/png_writer.h"

#include <png.h>

#include <bit>   // std::endian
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

// RGB from four bytes a pixel, red, green and blue at bytes R, G and B.
// On a little-endian machine whole pixels are loaded as 32-bit words and
// four of them stored as three words, which the compiler keeps in
// registers; the tail (and a big-endian machine) goes byte by byte.
template <int R, int G, int B>
void dropAlpha(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels)
{
    auto rgbOf = [](std::uint32_t p) {
        return ((p >> (8 * R)) & 0xffu) | (((p >> (8 * G)) & 0xffu) << 8) | (((p >> (8 * B)) & 0xffu) << 16);
    };
    std::size_t i = 0;
    for (; std::endian::native == std::endian::little && i + 4 <= pixels; i += 4, in += 16, out += 12) {
        std::uint32_t p[4];
        std::memcpy(p, in, sizeof p);
        const std::uint32_t a = rgbOf(p[0]), b = rgbOf(p[1]), c = rgbOf(p[2]), d = rgbOf(p[3]);
        const std::uint32_t words[3] = {a | (b << 24), (b >> 8) | (c << 16), (c >> 16) | (d << 8)};
        std::memcpy(out, words, sizeof words);
    }
    for (; i < pixels; ++i, in += 4, out += 3) {
        out[0] = in[R];
        out[1] = in[G];
        out[2] = in[B];
    }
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
    // One RGB buffer and one file buffer per thread, reused frame after frame
    // (grown, never shrunk: a resize back up would clear them every frame).
    thread_local std::vector<std::uint8_t> rgb, file;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgb.size() < pixels * 3)
        rgb.resize(pixels * 3);
    if (pixelOrder == PixelOrder::BGRA)
        dropAlpha<2, 1, 0>(rgba, rgb.data(), pixels);
    else
        dropAlpha<0, 1, 2>(rgba, rgb.data(), pixels);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    // A negative stride tells libpng that the rows run bottom to top in memory.
    const png_int_32 stride = order == RowOrder::TopFirst ? width * 3 : -width * 3;
    // Encoded in memory, so that the file's own write errors (a full disk)
    // keep their reason, into a buffer of the largest size the picture can
    // take: libpng then compresses it once (asked for the size first, it
    // would compress it twice, once only to count the bytes).
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    if (file.size() < size)
        file.resize(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), stride, nullptr)) {
        error = "cannot encode " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }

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
