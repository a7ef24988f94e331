// live_sound_test.cpp -- the real-time show played into a real sound server beside a plain player: no gap of its own
#include "player/player.h"
#include "tests/support/live_sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>   // access

namespace {

std::string describe(const live::ShowResult& r)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "over %.1f s; the machine meanwhile: longest stall %.1f ms on two watched cores%s, %.0f ms "
                  "stolen by the host (%.1f %%)",
                  r.judgedSeconds, r.machine.longestMs, r.machine.realTime ? "" : " (not real-time)",
                  r.machine.stolenMs, 100 * r.machine.stolenShare);
    return "show only: " + live::describe(r.showOnly) + "\nshow: " + live::describe(r.showGaps) +
           "\ncontrol: " + live::describe(r.controlGaps) + "\n" + text;
}

// The show's own song has no digital silence of its own in the span played,
// so every silent run in either recording is that player's output dropping
// out. A gap the control shares (the server or the machine stopped) says
// nothing about the show; one the control does not share is the show's fault
// and fails the run: there is no second try.
void playBesideTheControl(int busyCores, live::SoundServer::Kind kind = live::SoundServer::Kind::PulseAudio)
{
    const live::Dropouts song = live::offlineDropouts(DEMO_DATA_DIR "/mz-lu.it", 80);
    ASSERT_EQ(song.count, 0) << "the song itself has rests in this span; the test cannot tell them from dropouts";

    const live::SoundServer server(kind);
    ASSERT_TRUE(server.ok()) << server.error();
    live::ShowRun run{{DEMO_PROGRAM, "--windowed"}, DEMO_DATA_DIR, CONTROL_PLAYER, 22, busyCores};
    run.queueMs = Player::serverQueueMs;
    run.progress = [](const std::string& line) {
        std::printf("live sound: %s\n", line.c_str());
        std::fflush(stdout);
    };
    const live::ShowResult result = live::playShow(server, run);
    ASSERT_EQ(result.error, "");
    std::printf("live sound: %s\n", describe(result).c_str());
    EXPECT_GE(result.judgedSeconds, 20);
    EXPECT_TRUE(result.showOnly.empty()) << describe(result);
    EXPECT_FALSE(result.latencyMs.empty()) << "the server never saw the show's stream";
    EXPECT_EQ(result.exitCode, 0) << "the demo did not end cleanly on SIGTERM: " << result.demoErrors;
}

TEST(LiveSound, UnloadedTheShowHasNoGapThePlainPlayerDoesNotShare) { playBesideTheControl(0); }

TEST(LiveSound, WithHalfTheCoresBusyTheShowHasNoGapThePlainPlayerDoesNotShare)
{
    playBesideTheControl(static_cast<int>(std::thread::hardware_concurrency() / 2));
}

// Debian's desktop default: PipeWire with its session manager and its
// PulseAudio server, which SDL reaches through libpulse as it would reach
// PulseAudio. Skipped where PipeWire is not installed.
TEST(LiveSound, OnPipeWireWithHalfTheCoresBusyTheShowHasNoGapThePlainPlayerDoesNotShare)
{
    for (const char* program : {"/usr/bin/pipewire", "/usr/bin/pipewire-pulse", "/usr/bin/wireplumber"})
        if (access(program, X_OK) != 0)
            GTEST_SKIP() << program << " is not installed (packages pipewire, pipewire-pulse, wireplumber)";
    playBesideTheControl(static_cast<int>(std::thread::hardware_concurrency() / 2), live::SoundServer::Kind::PipeWire);
}

}   // namespace
