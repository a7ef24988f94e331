// live_sound_test.cpp -- the real-time show played into a real sound server: no dropout
#include "tests/support/live_sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A core that stopped this long, or a host that took this share of the
// cores' time (a virtual machine's host running something else), can starve
// the sound server whatever the show does; such a run shows nothing about
// the show and is played again, at most four times. A quiet machine stays far
// below both (a few ms; well under 1 %).
constexpr double machineStallMs = 15;
constexpr double machineStolenShare = 0.01;
constexpr int attempts = 5;

std::string describe(const live::ShowResult& r)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d dropouts, %.1f ms of silence, the longest run %.1f ms; the machine: longest stall %.1f ms%s, "
                  "%.0f ms stolen by the host (%.1f %%); dropouts start at (s)",
                  r.dropouts.count, r.dropouts.silentMs, r.dropouts.longestMs, r.machine.longestMs,
                  r.machine.realTime ? "" : " (not measured in real time)", r.machine.stolenMs,
                  100 * r.machine.stolenShare);
    std::string out = text;
    for (std::size_t i = 0; i < r.dropouts.startSeconds.size() && i < 10; ++i) {
        std::snprintf(text, sizeof text, " %.3f", r.dropouts.startSeconds[i]);
        out += text;
    }
    return r.dropouts.startSeconds.size() > 10 ? out + " ..." : out;
}

// The show's own song has no digital silence of its own in this span, so
// every silent run in the recording is the output dropping out.
TEST(LiveSound, TheShowPlaysTwentySecondsIntoASoundServerWithoutADropout)
{
    const live::Dropouts song = live::offlineDropouts(DEMO_DATA_DIR "/mz-lu.it", 30);
    ASSERT_EQ(song.count, 0) << "the song itself has rests in this span; the test cannot tell them from dropouts";

    const live::SoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    live::ShowResult result;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        result = live::playShow(server, {{DEMO_PROGRAM, "--windowed"}, DEMO_DATA_DIR, 22, 0});
        const bool machineStopped = result.machine.stolenShare >= machineStolenShare ||
                                    (result.machine.realTime && result.machine.longestMs >= machineStallMs);
        if (!result.error.empty() || result.dropouts.count == 0 || !machineStopped || attempt == attempts)
            break;
        std::printf("attempt %d does not count: %s\n", attempt, describe(result).c_str());
    }
    ASSERT_EQ(result.error, "");
    EXPECT_GE(result.dropouts.analysedSeconds, 20);
    EXPECT_EQ(result.dropouts.count, 0) << describe(result);
    EXPECT_FALSE(result.latencyMs.empty()) << "the server never saw the show's stream";
    EXPECT_EQ(result.exitCode, 0) << "the demo did not end cleanly on SIGTERM: " << result.demoErrors;
}

}   // namespace
