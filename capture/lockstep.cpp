// SPDX-License-Identifier: MIT
// lockstep.cpp -- frame times in samples and milliseconds
#include "capture/lockstep.h"

#include <cmath>

std::uint64_t frameSampleTime(std::uint64_t frame, int fps, int mixingRate)
{
    return frame * static_cast<std::uint64_t>(mixingRate) / static_cast<std::uint64_t>(fps);
}

std::uint32_t frameShowTime(std::uint64_t frame, int fps)
{
    return static_cast<std::uint32_t>(frame * 1000u / static_cast<std::uint64_t>(fps));
}

std::uint64_t framesForDuration(double seconds, int fps)
{
    // A small tolerance keeps 2.5 s at 60 fps at 150 frames despite rounding in seconds * fps.
    const double frames = std::ceil(seconds * fps - 1e-9);
    return frames < 1 ? 1 : static_cast<std::uint64_t>(frames);
}

std::uint64_t framesBefore(std::uint64_t samples, int fps, int mixingRate)
{
    const auto rate = static_cast<std::uint64_t>(mixingRate);
    return (samples * static_cast<std::uint64_t>(fps) + rate - 1) / rate;
}

std::uint64_t framesCoveredBy(std::uint64_t samples, int fps, int mixingRate)
{
    // floor(n * rate / fps) <= samples  <=>  n * rate < (samples + 1) * fps
    return ((samples + 1) * static_cast<std::uint64_t>(fps) - 1) / static_cast<std::uint64_t>(mixingRate);
}

CaptureSpan captureSpan(std::uint64_t startSample, std::uint64_t length, int fps, int mixingRate)
{
    CaptureSpan span;
    span.lead = framesBefore(startSample, fps, mixingRate);
    span.leadSamples = frameSampleTime(span.lead, fps, mixingRate);
    span.frames = framesBefore(startSample + length, fps, mixingRate) - span.lead;
    return span;
}
