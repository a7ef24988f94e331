// SPDX-License-Identifier: MIT
// position_timing.cpp -- per-position frame counts, spans, longest frames and percentiles
#include "demo/position_timing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The time that the share `fraction` of the frames took at most (nearest rank).
double percentileMs(std::vector<float> ms, double fraction)
{
    if (ms.empty())
        return 0.0;
    // Rounded up, then made an index from 0: of 150 frames 148.5 becomes the 149th, index 148. An
    // empty list would wrap below zero here, hence the return above.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(ms.size()))) - 1;
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(rank), ms.end());
    return ms[rank];
}

}   // namespace

void PositionTiming::frame(int position, Clock::time_point done, bool showOver)
{
    // Stored ahead of the returns below, so a frame left out of the table still starts the next
    // one's time.
    const std::optional<Clock::time_point> before = std::exchange(lastFrame, done);
    if (stopped)
        return;
    // As lastPosition starts at 0, a negative position stops the count too and never becomes an
    // index.
    if (showOver || position < lastPosition) {
        stopped = true;   // the song is over: this frame is none of the show's
        return;
    }
    lastPosition = position;
    if (position >= static_cast<int>(spans.size()))
        return;
    Span& s = spans[static_cast<std::size_t>(position)];
    if (s.frames++ == 0)
        s.first = done;
    s.last = done;
    // A position's first frame is timed from the last frame of the position before, an interval
    // that first and last leave out.
    if (before)
        s.frameMs.push_back(std::chrono::duration<float, std::milli>(done - *before).count());
}

std::vector<PositionTiming::Row> PositionTiming::rows() const
{
    std::vector<Row> result;
    for (std::size_t p = 0; p < spans.size(); ++p) {
        const Span& s = spans[p];
        if (s.frames < 2)
            continue;
        const double seconds = std::chrono::duration<double>(s.last - s.first).count();
        // Frames bound the intervals: 61 frames over one second give 60 per second. A span of zero
        // gives 0, not a division by zero.
        result.push_back({static_cast<int>(p), s.frames, seconds,
                          seconds > 0 ? static_cast<double>(s.frames - 1) / seconds : 0.0,
                          s.frameMs.empty() ? 0.0 : *std::max_element(s.frameMs.begin(), s.frameMs.end()),
                          percentileMs(s.frameMs, 0.99)});
    }
    return result;
}

void PositionTiming::print(std::FILE* out) const
{
    // Printed even when no position has two frames.
    std::fprintf(out, "position   frames   seconds   frames/s   worst ms   p99 ms\n");
    for (const Row& r : rows())
        std::fprintf(out, "%8d   %6lld   %7.2f   %8.1f   %8.1f   %6.1f\n", r.position, r.frames, r.seconds,
                     r.framesPerSecond, r.longestMs, r.p99Ms);
    std::fflush(out);
}
