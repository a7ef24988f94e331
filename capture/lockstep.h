// SPDX-License-Identifier: MIT
// lockstep.h -- which music ticks run before which captured frame
//
// Frame k of a capture shows the show at k / fps seconds. The music is
// rendered tick by tick; a tick's sound starts where the previous tick's
// ended, counted in sample frames (one left and right sample pair) at the
// mixing rate. Before frame k is drawn every tick whose sound starts before
// the frame's time is run, so the frame sees the music state a listener
// would hear at that instant.
#pragma once

#include <cstddef>
#include <cstdint>

// Sample frame at which video frame k is shown: floor(k * rate / fps).
std::uint64_t frameSampleTime(std::uint64_t frame, int fps, int mixingRate);

// Show time of video frame k in ms: floor(k * 1000 / fps), wrapping at 2^32 like the platform clocks.
std::uint32_t frameShowTime(std::uint64_t frame, int fps);

// Number of video frames covering a duration: ceil(seconds * fps), at least 1.
std::uint64_t framesForDuration(double seconds, int fps);

// True when the tick starting at sample frame tickStart must run before the
// frame shown at sample frame frameTime.
constexpr bool tickDue(std::uint64_t tickStart, std::uint64_t frameTime) { return tickStart < frameTime; }

// Runs renderTick() while the next tick is due; renderTick returns the
// number of sample frames the tick produced. rendered (the start of the next
// tick) advances by each. A tick of 0 frames ends the loop (nothing more
// to play). Returns the number of ticks run.
template <typename RenderTick>
std::size_t runDueTicks(std::uint64_t& rendered, std::uint64_t frameTime, RenderTick&& renderTick)
{
    std::size_t ticks = 0;
    while (tickDue(rendered, frameTime)) {
        const std::size_t frames = renderTick();
        ++ticks;
        if (frames == 0)
            break;
        rendered += frames;
    }
    return ticks;
}

// Frames shown before a length of music ends: those with a sample time
// below `samples`, ceil(samples * fps / rate).
std::uint64_t framesBefore(std::uint64_t samples, int fps, int mixingRate);

// Frames whose music `samples` sample frames complete: the most n with
// frameSampleTime(n) <= samples.
std::uint64_t framesCoveredBy(std::uint64_t samples, int fps, int mixingRate);

// Where a capture from a later song position lies among the frames of a
// capture from the song's start at the same rate: it is those frames from
// the first one shown at or after the position's first tick (`lead` frames
// of the show come before it), and its music is the song's from that
// frame's time on (`leadSamples` sample frames of the song come before it).
struct CaptureSpan {
    std::uint64_t lead = 0;          // show frames before the capture's first
    std::uint64_t leadSamples = 0;   // frameSampleTime(lead)
    std::uint64_t frames = 0;        // the capture's frames before the music ends
};
// startSample: sample frames of the song before the start position;
// length: sample frames from there to the end of the capture's music.
CaptureSpan captureSpan(std::uint64_t startSample, std::uint64_t length, int fps, int mixingRate);
