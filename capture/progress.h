// SPDX-License-Identifier: MIT
// progress.h -- the capture's progress line on standard error
//
// One line, rewritten in place with a carriage return: the frame, the song
// position and row, how much of the run is done, the capture speed and the
// time left at that speed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

struct ProgressInfo {
    std::uint64_t frame = 0;         // frames written so far
    std::uint64_t totalFrames = 0;   // frames the run will write; 0: not known
    int position = 0;                // song position and row now; a negative position leaves both out
    int row = 0;
    double framesPerSecond = 0;   // capture speed, frames per second of real time; 0: not known yet
    // The time left in seconds when the caller knows better than frames over speed
    // (a capture in several processes, whose undrawn frames also take time); negative: from the speed.
    double secondsLeft = -1;
};

// "frame 120/3000  pos 3 row 12   4.0%  57.3 fps  0:50 left" (unknown parts as dashes).
std::string formatProgress(const ProgressInfo& info);

// Throttled writer of the line: at most every 100 ms of real time, and always on finish.
class ProgressMeter {
public:
    explicit ProgressMeter(std::FILE* out = stderr);
    void update(ProgressInfo info);   // framesPerSecond is filled in here from the real clock
    void finish(ProgressInfo info);   // the last line, then a newline
    // Ends the line on screen (if any) so that a message can follow it; the next update starts a new one.
    void breakLine();

private:
    void write(const std::string& line);
    double speed(std::uint64_t frame, bool final);

    using Clock = std::chrono::steady_clock;
    std::FILE* out;
    Clock::time_point started;
    Clock::time_point lastWrite;
    std::uint64_t firstFrame = 0;
    bool wroteAny = false;
    std::size_t lastLength = 0;
};
