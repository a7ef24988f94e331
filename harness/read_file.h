// SPDX-License-Identifier: MIT
// read_file.h -- a whole file's bytes in one call
//
// Bytes is any contiguous container of a byte type built from two iterators:
// std::string (the default), std::vector<char>, std::vector<unsigned char>
// or std::vector<std::uint8_t>. A missing or unreadable file reads as empty.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

template <class Bytes = std::string>
Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
