// SPDX-License-Identifier: MIT
// capture_outcome.cpp -- the closing lines of a capture, said in one place
#include "capture/capture_outcome.h"

#include "platform/printable.h"
#include "platform/signals.h"   // signalName

#include <cstdio>

namespace {

// Returns a fragment with no "capture:" prefix or line end, because report() also sets it after a
// colon in its one-line account. The place goes through printable() before it reaches the
// terminal.
std::string keptText(const CaptureOutcome& o)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", o.seconds);
    return "kept " + std::to_string(o.kept) + " complete frames (" + seconds + " s of show)" +
           (o.musicKept ? " and music.wav of the same length" : " and no music.wav") + " in " +
           platform::printable(o.place);
}

// Follows the "capture failed" line, so it gives no cause; unsaid prints nothing at all.
void sayLeft(const CaptureOutcome& o)
{
    switch (o.left) {
    case CaptureOutcome::Left::frames:
        std::fprintf(stderr, "capture: %s\n", keptText(o).c_str());
        break;
    case CaptureOutcome::Left::noVideo:
        std::fprintf(stderr, "capture: no video was written\n");
        break;
    case CaptureOutcome::Left::noFrame:
        std::fprintf(stderr, "capture: no frame was kept\n");
        break;
    case CaptureOutcome::Left::nothing:
        std::fprintf(stderr, "capture: nothing was written\n");
        break;
    case CaptureOutcome::Left::unsaid:
        break;
    }
}

// Zero drawn frames is tested first, so that wording wins even when a failure is set too. After a
// failure the count is of drawn frames and no place is named, since sayLeft() has already dealt
// with what remains.
void sayInterrupt(const CaptureOutcome& o)
{
    const char* name = platform::signalName(o.signal);
    if (o.drawn == 0)
        std::fprintf(stderr, "capture interrupted by %s before the first frame: %s\n", name,
                     o.madeOutput ? "no frame was written" : "nothing was written");
    else if (o.failure.empty())
        std::fprintf(stderr, "capture interrupted by %s after %llu frames (%.2f s of show): %s in %s\n", name,
                     static_cast<unsigned long long>(o.kept), o.seconds,
                     o.video ? "the partial video is" : "the frames and their music are",
                     platform::printable(o.place).c_str());
    else
        std::fprintf(stderr, "capture interrupted by %s after %llu frames\n", name,
                     static_cast<unsigned long long>(o.drawn));
}

}   // namespace

void CaptureOutcome::report() const
{
    // Signal and failure share one line here, and the return keeps the separate lines below from
    // repeating them. With drawn 120 and kept 118, it says "after 120 frames" and then "kept 118
    // complete frames".
    if (!failure.empty() && signal && oneAccount) {
        const std::string after = drawnSaid ? " after " + std::to_string(drawn) + " frames" : "";
        const std::string rest = left == Left::frames ? keptText(*this) : "no video was written";
        std::fprintf(stderr, "capture interrupted by %s%s, and %s: %s\n", platform::signalName(signal), after.c_str(),
                     platform::printable(failure).c_str(), rest.c_str());
        return;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "capture failed: %s\n", platform::printable(failure).c_str());
        sayLeft(*this);
    }
    // After a failure, the interrupt line also needs interruptAfterFailure. The success line needs
    // neither signal nor failure; png_sink_bench searches its log for " frames written to ", so
    // that wording must stay.
    if (signal && interruptSaid && (failure.empty() || interruptAfterFailure))
        sayInterrupt(*this);
    else if (!signal && failure.empty() && writtenSaid)
        std::fprintf(stderr, "capture: %llu frames written to %s\n", static_cast<unsigned long long>(kept),
                     platform::printable(written).c_str());
}
