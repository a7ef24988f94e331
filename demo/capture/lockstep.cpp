// lockstep.cpp -- frame times in samples and milliseconds
#include "demo/capture/lockstep.h"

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
