// program_run.h -- the real demo programs run headless from a test, and the PNG frames they capture
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Runs `program` with `arguments` in `folder`, without a display; its
// standard output is dropped. Returns the exit code (128 + signal).
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder);

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;   // top row first; empty when the file could not be read
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};
Image readPng(const std::filesystem::path& path);

// frame_000042.png in a capture folder.
std::filesystem::path framePath(const std::filesystem::path& folder, int index);

// A folder of its own for this test case (temp, pid and test name), empty.
std::filesystem::path scratchFolder(const std::string& name);

} // namespace e2e
