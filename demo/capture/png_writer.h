// png_writer.h -- one captured frame as a PNG file
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels, given as RGBA bytes with the top row first,
// as an 8-bit RGB PNG (the framebuffer's alpha is not part of the picture).
// Fast zlib settings: a capture writes thousands of these. Returns false
// with a reason in error.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error);
