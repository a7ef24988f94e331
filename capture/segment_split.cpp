// SPDX-License-Identifier: MIT
// segment_split.cpp -- the split point and the line protocol of a parallel capture's workers
#include "capture/segment_split.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace segmentSplit {

// Computes where a running worker should cut its segment, and writes and reads the text lines that
// workers and coordinator exchange. The line builders end each message with a newline, and take
// relies on that newline to know a message is whole. What take cuts from the buffer goes through
// parse, which accepts only the three known forms.
std::uint64_t point(std::uint64_t next, std::uint64_t end, double startCost, double forwardCost)
{
    if (end <= next + 1 || !std::isfinite(startCost) || !std::isfinite(forwardCost))
        return 0;
    // The worker draws next..X-1 while the new one starts and runs X frames
    // undrawn, then draws X..end-1: X - next = s + c X + end - X.
    const double c = std::clamp(forwardCost, 0.0, 1.0);
    const double s = std::max(startCost, 0.0);
    // With next 100, end 300, s 20 and c 0.5 this is 420 / 1.5 = 280: the old worker draws 180
    // frames, the new one spends 20 + 140 + 20 = 180. With c at 1 the result is never below end,
    // so there is no split.
    const double x = std::ceil((static_cast<double>(end) + static_cast<double>(next) + s) / (2 - c));
    if (!(x < static_cast<double>(end)))
        return 0;
    return std::max(static_cast<std::uint64_t>(x), next + 1);
}

std::string atLine(std::uint64_t frame) { return "at " + std::to_string(frame) + "\n"; }

std::string cutLine(std::uint64_t frame) { return "cut " + std::to_string(frame) + "\n"; }

std::string splitLine(double startCost, double forwardCost)
{
    char line[64];
    std::snprintf(line, sizeof line, "split %.6g %.6g\n", startCost, forwardCost);
    return line;
}

namespace {

std::optional<std::uint64_t> number(const char* text)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Refuses text without digits, anything after the number, and a leading minus, which strtoull
    // would accept and wrap.
    if (end == text || *end != '\0' || *text == '-')
        return std::nullopt;
    return value;
}

std::optional<Message> parse(const std::string& line)
{
    if (line.rfind("at ", 0) == 0 || line.rfind("cut ", 0) == 0) {
        const bool at = line[0] == 'a';
        const std::optional<std::uint64_t> frame = number(line.c_str() + (at ? 3 : 4));
        if (!frame)
            return std::nullopt;
        return Message{at ? Message::at : Message::cut, *frame};
    }
    double start = 0, forward = 0;
    char rest = 0;
    // The %c matches only if something follows the second number, making the count 3, so trailing
    // text is refused.
    if (std::sscanf(line.c_str(), "split %lf %lf%c", &start, &forward, &rest) == 2 && std::isfinite(start) &&
        std::isfinite(forward))
        return Message{Message::split, 0, start, forward};
    return std::nullopt;
}

}   // namespace

std::optional<Message> take(std::string& buffer)
{
    // An unfinished line stays in the buffer until the caller appends the rest of it.
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (std::optional<Message> message = parse(line))
            return message;
    }
    return std::nullopt;
}

}   // namespace segmentSplit
