// live_sound_test.cpp -- the real-time show played into a real sound server: no dropout
#include "tests/support/live_sound.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The show's own song has no digital silence of its own in this span, so
// every silent run in the recording is the output dropping out.
TEST(LiveSound, TheShowPlaysTwentySecondsIntoASoundServerWithoutADropout)
{
    const live::Dropouts song = live::offlineDropouts(DEMO_DATA_DIR "/mz-lu.it", 30);
    ASSERT_EQ(song.count, 0) << "the song itself has rests in this span; the test cannot tell them from dropouts";

    const live::SoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const live::ShowResult result = live::playShow(server, {{DEMO_PROGRAM, "--windowed"}, DEMO_DATA_DIR, 22, 0});
    ASSERT_EQ(result.error, "");
    EXPECT_GE(result.dropouts.analysedSeconds, 20);
    EXPECT_EQ(result.dropouts.count, 0) << result.dropouts.silentMs << " ms of silence, the longest run "
                                        << result.dropouts.longestMs << " ms";
    EXPECT_FALSE(result.latencyMs.empty()) << "the server never saw the show's stream";
    EXPECT_EQ(result.exitCode, 0) << "the demo did not end cleanly on SIGTERM: " << result.demoErrors;
}

}   // namespace
