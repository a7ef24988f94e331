// SPDX-License-Identifier: MIT
// lockstep_test.cpp -- which music ticks run before which frame
#include "capture/lockstep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The player's tick length at 44100 Hz: rate * 125 / (tempo * 50) sample frames.
std::size_t tickFrames(int tempo) { return 44100u * 125u / (static_cast<unsigned>(tempo) * 50u); }

// Ticks run in total before each of the first `frames` frames, with tick lengths from `length(i)`.
template <typename Length>
std::vector<std::size_t> ticksBeforeFrames(int fps, int frames, Length length)
{
    std::vector<std::size_t> totals;
    std::uint64_t rendered = 0;
    std::size_t ticks = 0;
    for (int k = 0; k < frames; ++k) {
        ticks += runDueTicks(rendered, frameSampleTime(k, fps, 44100), [&] { return length(ticks); });
        totals.push_back(ticks);
    }
    return totals;
}

}   // namespace

TEST(Lockstep, FrameTimes)
{
    EXPECT_EQ(frameSampleTime(0, 60, 44100), 0u);
    EXPECT_EQ(frameSampleTime(1, 60, 44100), 735u);
    EXPECT_EQ(frameSampleTime(1, 1000, 44100), 44u);   // 44.1, floored
    EXPECT_EQ(frameSampleTime(10, 1000, 44100), 441u);
    EXPECT_EQ(frameSampleTime(7, 7, 44100), 44100u);
    EXPECT_EQ(frameSampleTime(100000000, 60, 44100), 73500000000u);   // no 32-bit overflow

    EXPECT_EQ(frameShowTime(1, 60), 16u);
    EXPECT_EQ(frameShowTime(3, 60), 50u);
    EXPECT_EQ(frameShowTime(300000000, 60), 705032704u);   // 5e9 ms wraps like the platform clocks

    EXPECT_EQ(framesForDuration(2.5, 60), 150u);
    EXPECT_EQ(framesForDuration(1.0 / 3.0, 30), 10u);
    EXPECT_EQ(framesForDuration(0.001, 60), 1u);
    EXPECT_EQ(framesForDuration(0.02, 60), 2u);   // 1.2 frames: the second is needed
}

TEST(Lockstep, TicksBeforeEachFrameForSomeRatesAndTempos)
{
    struct Case {
        int fps, tempo;
        std::vector<std::size_t> expected;   // ticks run in total before frames 0, 1, 2, ...
    };
    // A tick starting exactly at a frame's time waits for the next frame.
    const Case cases[] = {
        {60, 125, {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 10}},   // 882-frame ticks, 735-frame frames
        {50, 125, {0, 1, 2, 3, 4, 5}},                          // equal spacing: one tick per frame
        {30, 125, {0, 2, 4, 5, 7, 9, 10}},                      // two ticks in most frames
        {60, 150, {0, 1, 2, 3, 4}},                             // 735-frame ticks
        {24, 33, {0, 1, 2, 2, 3, 3, 4}},                        // slow tempo: 3340-frame ticks
        {120, 255, {0, 1, 2, 3, 4, 5, 6, 6}},                   // fast tempo (432) at high rate (367.5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps, tempo " << c.tempo);
        const std::size_t length = tickFrames(c.tempo);
        EXPECT_EQ(ticksBeforeFrames(c.fps, static_cast<int>(c.expected.size()), [&](std::size_t) { return length; }),
                  c.expected);
    }
}

TEST(Lockstep, TempoChangeTakesEffectAtTheNextTick)
{
    // Ticks 0-2 at tempo 125 (882), then tempo 250 (441): starts 0, 882, 1764, 2646, 3087, 3528, ...
    auto length = [](std::size_t tick) { return tick < 3 ? tickFrames(125) : tickFrames(250); };
    // Frames at 60 fps: 0, 735, 1470, 2205, 2940, 3675.
    EXPECT_EQ(ticksBeforeFrames(60, 6, length), (std::vector<std::size_t>{0, 1, 2, 3, 4, 6}));
}

TEST(Lockstep, AnEmptyTickEndsTheLoop)
{
    std::uint64_t rendered = 100;
    int calls = 0;
    EXPECT_EQ(runDueTicks(rendered, 10000, [&] { return ++calls < 3 ? std::size_t(50) : std::size_t(0); }), 3u);
    EXPECT_EQ(rendered, 200u);
    EXPECT_FALSE(tickDue(10000, 10000));
    EXPECT_TRUE(tickDue(9999, 10000));
}

// A capture from a later position begins with the first frame of the
// capture from the start at or after the position's first tick.
TEST(Lockstep, ALaterStartIsThePartOfTheWholeCaptureFromItsFirstFrame)
{
    struct Case {
        std::uint64_t start, length;
        int fps;
        CaptureSpan expected;
    };
    const Case cases[] = {
        {0, 44100, 60, {0, 0, 60}},                          // from the song's start: the whole capture
        {302400, 302400, 7, {48, 302400, 48}},               // on a frame
        {302400 - 787, 302400 + 787, 7, {48, 302400, 48}},   // a tick before it: still that frame
        {302401, 302400, 7, {49, 308700, 48}},               // just after it: the next
        {1000, 44, 1000, {23, 1014, 1}},                     // frame 23 at 1014, the music ends before frame 24's 1058
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " + " << c.length << " at " << c.fps << " fps");
        const CaptureSpan span = captureSpan(c.start, c.length, c.fps, 44100);
        EXPECT_EQ(span.lead, c.expected.lead);
        EXPECT_EQ(span.leadSamples, c.expected.leadSamples);
        EXPECT_EQ(span.frames, c.expected.frames);
        EXPECT_EQ(span.leadSamples, frameSampleTime(span.lead, c.fps, 44100));
    }
}
