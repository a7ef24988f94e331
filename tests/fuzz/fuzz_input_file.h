// SPDX-License-Identifier: MIT
// fuzz_input_file.h -- hands a fuzz input to loaders that take a file name
//
// The bytes go to one anonymous in-memory file (memfd), rewritten for every
// input, so no directory fills up and nothing touches the disk. path() names
// it through /proc/self/fd; it stays valid for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>

class FuzzInputFile {
public:
    FuzzInputFile();
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's content with these bytes (aborts when it cannot).
    void write(const std::uint8_t* data, std::size_t size);
    const char* path() const { return path_; }

private:
    int fd_ = -1;
    char path_[64] = {};
};
