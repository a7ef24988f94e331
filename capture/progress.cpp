// SPDX-License-Identifier: MIT
// progress.cpp -- progress line text and its in-place output
#include "capture/progress.h"

#include <algorithm>
#include <cmath>

// Turns a capture's progress into one line of text and keeps rewriting that line in place on a
// stream. Updates are throttled and given a measured speed before they are formatted; the closing
// line skips the throttle. The length of the line last written is the shared state that tells
// whether a line is still open and how much of it must be blanked.
std::string formatProgress(const ProgressInfo& info)
{
    char frame[64];
    if (info.totalFrames > 0)
        std::snprintf(frame, sizeof frame, "frame %llu/%llu", static_cast<unsigned long long>(info.frame),
                      static_cast<unsigned long long>(info.totalFrames));
    else
        std::snprintf(frame, sizeof frame, "frame %llu", static_cast<unsigned long long>(info.frame));

    char percent[16] = " --.-%";
    char left[32] = "--:-- left";
    if (info.totalFrames > 0) {
        const double done = info.frame >= info.totalFrames ? 1.0 : double(info.frame) / double(info.totalFrames);
        std::snprintf(percent, sizeof percent, "%5.1f%%", done * 100.0);
        const std::uint64_t remaining = info.frame >= info.totalFrames ? 0 : info.totalFrames - info.frame;
        // A caller's own estimate wins, and a negative one means none was given. Otherwise frame
        // 50 of 200 at 25 fps leaves 150 / 25 = 6 seconds, shown as "0:06 left".
        const double estimate = info.secondsLeft >= 0      ? info.secondsLeft
                                : info.framesPerSecond > 0 ? double(remaining) / info.framesPerSecond
                                                           : -1;
        if (estimate >= 0) {
            // The cap keeps the conversion to an integer in range when the speed is tiny. Rounding
            // up shows 0:01 until nothing is left; 3725 seconds become 1:02:05.
            const auto seconds = static_cast<long long>(std::ceil(std::min(estimate, 1e7)));
            if (seconds >= 3600)
                std::snprintf(left, sizeof left, "%lld:%02lld:%02lld left", seconds / 3600, seconds / 60 % 60,
                              seconds % 60);
            else
                std::snprintf(left, sizeof left, "%lld:%02lld left", seconds / 60, seconds % 60);
        }
    }
    char speed[24] = "--.- fps";
    if (info.framesPerSecond > 0)
        std::snprintf(speed, sizeof speed, "%.1f fps", info.framesPerSecond);

    char where[48] = "";
    if (info.position >= 0)
        std::snprintf(where, sizeof where, "  pos %d row %d", info.position, info.row);
    // Holds every part at its buffer's full length: 179 characters and 6 blanks between them.
    char line[224];
    std::snprintf(line, sizeof line, "%s%s  %s  %s  %s", frame, where, percent, speed, left);
    return line;
}

ProgressMeter::ProgressMeter(std::FILE* out_) : out(out_), started(Clock::now()), lastWrite(started) {}

// Frames per real second since the first update; the first 200 ms give no
// useful figure yet, except for the closing line.
double ProgressMeter::speed(std::uint64_t frame, bool final)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Also keeps the unsigned subtraction below from wrapping.
    if (frame <= firstFrame || seconds <= 0 || (!final && seconds < 0.2))
        return 0.0;
    return double(frame - firstFrame) / seconds;
}

void ProgressMeter::update(ProgressInfo info)
{
    const Clock::time_point now = Clock::now();
    if (!wroteAny) {
        firstFrame = info.frame;
        started = now;
    } else if (now - lastWrite < std::chrono::milliseconds(100)) {
        // lastWrite stays as it was, so skipped updates do not put off the next one written.
        return;
    }
    lastWrite = now;
    info.framesPerSecond = speed(info.frame, false);
    write(formatProgress(info));
}

void ProgressMeter::finish(ProgressInfo info)
{
    info.framesPerSecond = speed(info.frame, true);
    write(formatProgress(info));
    std::fputc('\n', out);
    std::fflush(out);
    lastLength = 0;
}

void ProgressMeter::breakLine()
{
    // No line is open, so a second call adds no empty line.
    if (lastLength == 0)
        return;
    std::fputc('\n', out);
    std::fflush(out);
    lastLength = 0;
}

void ProgressMeter::write(const std::string& line)
{
    // Blanks over the tail of a longer previous line.
    const std::size_t pad = lastLength > line.size() ? lastLength - line.size() : 0;
    // After a 60-character line, one of 55 is followed by 5 blanks.
    std::fprintf(out, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(out);
    lastLength = line.size();
    wroteAny = true;
}
