// SPDX-License-Identifier: MIT
// live_sound_test.cpp -- the real-time show played into a real sound server beside a plain player: no gap of its own
#include "data/show_contract.h"
#include "harness/live_sound.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>   // access
#include <vector>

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

// The judgement itself, on made-up recordings: a show gap counts as shared
// when a control gap overlaps it, or lies within the tolerance of it.
TEST(LiveSoundJudgement, AShowGapIsTheShowsOwnUnlessTheControlHasOneWithinTheTolerance)
{
    constexpr int rate = live::sampleRate;
    std::vector<std::int16_t> recording(static_cast<std::size_t>(rate) * live::recordedChannels, 1000);
    auto silence = [&](int channel, double fromMs, double ms) {
        for (auto f = static_cast<std::size_t>(fromMs * rate / 1000);
             f < static_cast<std::size_t>((fromMs + ms) * rate / 1000); ++f)
            recording[f * live::recordedChannels + channel] = recording[f * live::recordedChannels + channel + 1] = 0;
    };
    silence(live::showChannel, 100, 10);   // shared: the control's overlaps it
    silence(live::controlChannel, 105, 20);
    silence(live::showChannel, 300, 5);   // shared: the control's ends 3 ms before it
    silence(live::controlChannel, 290, 7);
    silence(live::showChannel, 500, 8);   // the show's own: the nearest control gap ends 20 ms before
    silence(live::controlChannel, 470, 10);
    silence(live::showChannel, 700, 1);       // too short to be heard as a gap
    silence(live::controlChannel, 900, 30);   // the control's alone: no matter
    const auto frames = static_cast<std::size_t>(rate);
    const std::vector<live::Gap> show = live::findGaps(recording, live::recordedChannels, live::showChannel, 0, frames);
    const std::vector<live::Gap> control =
        live::findGaps(recording, live::recordedChannels, live::controlChannel, 0, frames);
    ASSERT_EQ(show.size(), 3u) << live::describe(show);
    EXPECT_EQ(control.size(), 4u) << live::describe(control);
    EXPECT_NEAR(show[0].startMs, 100, 0.1);
    EXPECT_NEAR(show[0].lengthMs, 10, 0.1);
    const std::vector<live::Gap> alone = live::gapsNotShared(show, control, live::sharedToleranceMs);
    ASSERT_EQ(alone.size(), 1u) << live::describe(alone);
    EXPECT_NEAR(alone[0].startMs, 500, 0.1);
}

// The show's own song has no digital silence of its own in the span played,
// so every silent run in either recording is that player's output dropping
// out. A gap the control shares (the server or the machine stopped) says
// nothing about the show; one the control does not share is the show's fault
// and fails the run: there is no second try.
bool installed(const char* program) { return access(program, X_OK) == 0; }

// Why a server's test cannot run here (why empty when it can): its programs
// are missing. Where the other server is the machine's own (a desktop's), the
// setup installs no second one, which would change the server its users get
// at login: the test is skipped there, and fails where neither is installed.
struct MissingServer {
    std::string why;
    bool otherIsHere = false;
};

MissingServer missingServer(live::SoundServer::Kind kind)
{
    const bool pulse = kind == live::SoundServer::Kind::PulseAudio;
    const std::vector<const char*> programs =
        pulse ? std::vector<const char*>{"/usr/bin/pulseaudio"}
              : std::vector<const char*>{"/usr/bin/pipewire", "/usr/bin/pipewire-pulse", "/usr/bin/wireplumber"};
    std::string missing;
    for (const char* program : programs)
        if (!installed(program))
            missing += (missing.empty() ? "" : ", ") + std::string(program);
    if (missing.empty())
        return {};
    if (pulse ? installed("/usr/bin/pipewire-pulse") : installed("/usr/bin/pulseaudio"))
        return {std::string(pulse ? "PulseAudio" : "PipeWire") + " is not installed (" + missing +
                    "): this machine's sound server is " + (pulse ? "PipeWire's" : "PulseAudio") +
                    ", and scripts/setup --test installs no second server beside it, which would change the server "
                    "its users get at login",
                true};
    return {missing + " not installed (scripts/setup --test installs " +
                (pulse ? "pulseaudio" : "pipewire, pipewire-pulse and wireplumber") + ")",
            false};
}

void playBesideTheControl(int busyCores, live::SoundServer::Kind kind = live::SoundServer::Kind::PulseAudio)
{
    if (const MissingServer missing = missingServer(kind); !missing.why.empty()) {
        if (missing.otherIsHere)
            GTEST_SKIP() << missing.why;
        FAIL() << missing.why;
    }
    const live::Dropouts song = live::offlineDropouts(std::filesystem::path(DEMO_DATA_DIR) / show::moduleFile, 80);
    ASSERT_EQ(song.count, 0) << "the song itself has rests in this span; the test cannot tell them from dropouts";

    const live::SoundServer server(kind);
    // PipeWire is installed but needs more of a desktop session than some
    // machines give (a chroot without logind, a limit dbus may not raise):
    // a server that will not start says nothing about the show.
    if (!server.ok() && kind == live::SoundServer::Kind::PipeWire)
        GTEST_SKIP() << "PipeWire could not be started here: " << server.error();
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
    // Closed by the SIGTERM, as it should: 128 + the signal, like a closed terminal's 129.
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << "the demo did not end cleanly on SIGTERM: " << result.demoErrors;
}

TEST(LiveSound, UnloadedTheShowHasNoGapThePlainPlayerDoesNotShare) { playBesideTheControl(0); }

TEST(LiveSound, WithHalfTheCoresBusyTheShowHasNoGapThePlainPlayerDoesNotShare)
{
    playBesideTheControl(static_cast<int>(std::thread::hardware_concurrency() / 2));
}

// Debian's desktop default: PipeWire with its session manager and its
// PulseAudio server, which SDL reaches through libpulse as it would reach
// PulseAudio. Skipped where PulseAudio is the machine's server instead.
TEST(LiveSound, OnPipeWireWithHalfTheCoresBusyTheShowHasNoGapThePlainPlayerDoesNotShare)
{
    playBesideTheControl(static_cast<int>(std::thread::hardware_concurrency() / 2), live::SoundServer::Kind::PipeWire);
}

}   // namespace
