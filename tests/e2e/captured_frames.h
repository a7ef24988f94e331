// SPDX-License-Identifier: MIT
// captured_frames.h -- what a capture of the real program leaves: its PNG frames, read back
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace e2e {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;   // top row first; empty when the file could not be read
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};
Image readPng(const std::filesystem::path& path);
// True when the file is a PNG that decodes to its last row.
bool completePng(const std::filesystem::path& path);

// frame_000042.png in a capture folder.
std::filesystem::path framePath(const std::filesystem::path& folder, int index);

}   // namespace e2e
