// SPDX-License-Identifier: MIT
// position_timing.h -- the frames of a real-time run timed per song position, for --benchmark
//
// Each frame is noted with the song position it drew and the moment it was
// done; its time runs from the frame before. Counting stops for good with the
// show: once the show has ended, or the song has finished (a finished song's
// position returns to 0), or a frame's position is below the last one
// counted. The table gives, per position, the frames, their span, the frames
// per second, the longest frame and the 99th percentile. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

class PositionTiming {
public:
    using Clock = std::chrono::steady_clock;

    // A frame of `position` done at `done`; showOver: the show had ended or the song finished.
    void frame(int position, Clock::time_point done, bool showOver);

    struct Row {
        int position;
        long long frames;
        double seconds;           // first to last frame of the position
        double framesPerSecond;   // (frames - 1) / seconds
        double longestMs;
        double p99Ms;   // 99 % of the position's frames took at most this long
    };
    std::vector<Row> rows() const;   // positions with at least two frames, in order
    void print(std::FILE* out) const;

private:
    struct Span {
        long long frames = 0;
        Clock::time_point first, last;
        std::vector<float> frameMs;   // each frame's time
    };
    std::array<Span, 256> spans{};
    std::optional<Clock::time_point> lastFrame;   // when the frame before was done
    int lastPosition = 0;                         // the position of the last frame counted
    bool stopped = false;
};
