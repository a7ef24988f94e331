// SPDX-License-Identifier: MIT
// mesh_text_format.cpp -- line pieces and the number syntax of the text mesh format
#include "render/mesh_text_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Splits a mesh file into short pieces and turns the text of a vertex or triangle piece into
// numbers. LinePieceReader keeps one block of the file in its buffer; next refills it, cuts off a
// piece and hands out a view into that buffer, so the view holds only until the following next.
// The two piece parsers walk such a view with skipSpace and a number parser, which returns the
// position after the number or null, and they stop at the first null.
constexpr std::size_t bufferSize = 64 * 1024;   // read in large blocks; small enough to be cheap per load

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// One number of the form [+-] digits [. digits] [(e|E) [+-] digits].
// Returns the position after it, or null when there is none.
const char* parseFloat(const char* p, const char* end, float& out)
{
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* digits = p;
    while (p < end && isDigit(*p))
        ++p;
    bool any = p > digits;
    if (p < end && *p == '.') {
        ++p;
        const char* fraction = p;
        while (p < end && isDigit(*p))
            ++p;
        any = any || p > fraction;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (!any)
        return nullptr;
    // The exponent is taken only when a digit follows it; "1e+" gives 1 and leaves p at the 'e'.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && isDigit(*q)) {
            while (q < end && isDigit(*q))
                ++q;
            p = q;
        }
    }
    // from_chars accepts a leading minus but not a plus.
    const char* first = *start == '+' ? start + 1 : start;
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(first, p, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow fails; underflow gives what strtof gives (zero or a subnormal).
        char token[LinePieceReader::maxPiece + 1];
        // The token lies within a piece of at most maxPiece characters, so it fits with its
        // terminator.
        const std::size_t n = static_cast<std::size_t>(p - start);
        std::memcpy(token, start, n);
        token[n] = '\0';
        value = std::strtof(token, nullptr);
    } else if (r.ec != std::errc() || r.ptr != p) {
        return nullptr;
    }
    if (!std::isfinite(value))
        return nullptr;
    out = value;
    return p;
}

const char* parseInt(const char* p, const char* end, int& out)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p >= end || !isDigit(*p))
        return nullptr;
    long long value = 0;
    // Digits past the limit are consumed but no longer added, so value stays below 21474836480 and
    // cannot overflow, while p still ends up behind the whole number.
    for (; p < end && isDigit(*p); ++p)
        if (value <= INT_MAX)
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return p;
}

}   // namespace

LinePieceReader::LinePieceReader(std::FILE* file) : file_(file), buffer_(bufferSize) {}

bool LinePieceReader::rewind()
{
    begin_ = end_ = 0;
    atEnd_ = false;
    failed_ = false;
    atStart_ = true;
    // fseek alone would leave an earlier error flag set, and the next pass would report it again.
    std::clearerr(file_);
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

bool LinePieceReader::next(std::string_view& piece)
{
    // Refills while less than a full piece is left, so a line is not cut where the buffered block
    // happens to end.
    if (end_ - begin_ < maxPiece && !atEnd_) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < maxPiece && !atEnd_) {
            const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            end_ += got;
            if (got == 0) {
                atEnd_ = true;
                failed_ = std::ferror(file_) != 0;   // fread gives 0 for an error as for the end
            }
        }
    }
    if (atStart_) {
        atStart_ = false;
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        if (std::string_view(buffer_.data() + begin_, end_ - begin_).starts_with(byteOrderMark))
            begin_ += byteOrderMark.size();
    }
    const std::size_t available = end_ - begin_;
    if (available == 0)
        return false;
    // A line of 150 characters including its break comes out as pieces of 99 and 51.
    const std::size_t limit = available < maxPiece ? available : maxPiece;
    const char* start = buffer_.data() + begin_;
    const void* lineBreak = std::memchr(start, '\n', limit);
    const std::size_t length =
        lineBreak ? static_cast<std::size_t>(static_cast<const char*>(lineBreak) - start) + 1 : limit;
    piece = std::string_view(start, length);
    begin_ += length;
    return true;
}

// The piece must not be empty. On failure out may already hold the numbers before the bad one.
bool parseVertexPiece(std::string_view piece, float out[3])
{
    const char* p = piece.data() + 1;
    const char* end = piece.data() + piece.size();
    for (int i = 0; i < 3; ++i) {
        p = skipSpace(p, end);
        p = parseFloat(p, end, out[i]);
        if (!p)
            return false;
    }
    return true;
}

// The numbers are passed on as written, still 1-based and not range-checked; "f 1/2 3" fails at
// the slash.
bool parseTrianglePiece(std::string_view piece, int out[3], bool* moreCorners)
{
    if (piece.size() < 2)
        return false;
    const char* p = piece.data() + 2;
    const char* end = piece.data() + piece.size();
    for (int i = 0; i < 3; ++i) {
        p = skipSpace(p, end);
        p = parseInt(p, end, out[i]);
        if (!p)
            return false;
    }
    if (moreCorners) {
        int fourth = 0;
        *moreCorners = parseInt(skipSpace(p, end), end, fourth) != nullptr;
    }
    return true;
}
