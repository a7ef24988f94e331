// png_writer.cpp -- PNG output through libpng's simplified write interface
#include "demo/capture/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
              RowOrder order)
{
    if (width <= 0 || height <= 0 || !rgba) {
        error = "no picture to write";
        return false;
    }
    // One RGB buffer per thread, reused frame after frame.
    thread_local std::vector<std::uint8_t> rgb;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    // A negative stride tells libpng that the rows run bottom to top in memory.
    const png_int_32 stride = order == RowOrder::TopFirst ? width * 3 : -width * 3;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), stride, nullptr);
    if (!ok) {
        error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        std::remove(path.c_str());
        return false;
    }
    return true;
}
