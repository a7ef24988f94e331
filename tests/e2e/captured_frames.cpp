// SPDX-License-Identifier: MIT
// captured_frames.cpp -- PNG reading through libpng's simplified interface
#include "tests/e2e/captured_frames.h"

#include <png.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace e2e {

// Decodes PNG files to 8-bit RGB and builds frame paths. An empty rgb is the failure signal
// completePng tests; width and height may already be set when decoding fails midway.
Image readPng(const fs::path& path)
{
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
        image.rgb.clear();
    return image;
}

bool completePng(const fs::path& path) { return !readPng(path).rgb.empty(); }

fs::path framePath(const fs::path& folder, int index)
{
    // Even a ten-digit index fits; 42 gives frame_000042.png.
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return folder / name;
}

}   // namespace e2e
