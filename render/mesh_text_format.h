// SPDX-License-Identifier: MIT
// mesh_text_format.h -- reading the text mesh format: line pieces and their fields
//
// A file is read in pieces of at most 99 characters that end after a line
// break (as a 100-byte line buffer would give them): a longer line arrives as
// several pieces, each classified by its own first character. A UTF-8
// byte-order mark at the start of the file is no part of its first line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

class LinePieceReader {
public:
    static constexpr std::size_t maxPiece = 99;

    explicit LinePieceReader(std::FILE* file);   // not owned
    // Back to the start of the file. False when the file cannot seek.
    bool rewind();
    // The next piece (1..99 bytes, with its line break when the line ends in
    // it); false at the end of the file or on a read error.
    bool next(std::string_view& piece);
    // The last pass stopped on a read error (a folder, an I/O error), not at
    // the end of the file. rewind clears it.
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    bool atStart_ = true;   // the next piece is the file's first
};

// "v %f %f %f": after the leading character, three numbers in the formatted-
// input syntax (optional sign, digits with an optional point, optional
// exponent), each after optional white space. The rest is ignored. Numbers
// that are not finite in single precision (1e39, inf, nan) do not count.
bool parseVertexPiece(std::string_view piece, float out[3]);

// The first two characters skipped, then "%d %d %d". Values beyond the 32-bit
// range saturate (so they fail any range check). moreCorners (when given):
// a fourth number follows, the line is a polygon of more corners.
bool parseTrianglePiece(std::string_view piece, int out[3], bool* moreCorners = nullptr);
