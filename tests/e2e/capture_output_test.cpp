// SPDX-License-Identifier: MIT
// capture_output_test.cpp -- whose output it is: one capture at a time, a worker that ends early, a terminal's job control, names at the limits
//
// The real program, as a user meets it: two captures started into one
// folder, a worker killed from outside, a capture in a terminal with `stty
// tostop` (through script(1)'s pty) and stopped with Ctrl-Z, the output
// folder removed while it is written, and names as long as a file name may be.
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = DEMO_PROGRAM;

int countFrames(const fs::path& dir)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        n += std::regex_match(entry.path().filename().string(), std::regex("frame_[0-9]{6}\\.png"));
    return n;
}

// Frames 0..n-1 complete and music.wav exactly as long (44100 Hz, 4 bytes a sample frame).
void expectConsistent(const fs::path& dir, int fps, int frames)
{
    EXPECT_EQ(countFrames(dir), frames) << dir;
    for (int k = 0; k < frames; ++k)
        EXPECT_TRUE(e2e::completePng(e2e::framePath(dir, k))) << "frame " << k;
    EXPECT_EQ(readFile(dir / "music.wav").size(), 44 + 4 * (std::uint64_t(frames) * 44100 / fps)) << dir;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

// A worker's first frame (its --capture-worker=FIRST:...), -1 when the process is none of ours.
long long segmentOf(pid_t worker)
{
    const std::string line = readFile(fs::path("/proc") / std::to_string(worker) / "cmdline");
    const std::size_t at = line.find("--capture-worker=");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + 17));
}

// The process's state letter in /proc (R, S, T for stopped, ...); '?' when gone.
char stateOf(pid_t pid)
{
    const std::string stat = readFile(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

DemoLaunch capture(const fs::path& out, std::vector<std::string> extra)
{
    std::vector<std::string> arguments = {"--capture", out.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return {DEMO_DATA_DIR, arguments};
}

}   // namespace

// Whatever ends a worker, a capture with frames missing is not a success:
// it says which frames are missing and why, and keeps what it has as partial.
TEST(CaptureOutput, AWorkerEndedFromOutsideFailsTheCaptureAndNamesTheMissingFrames)
{
    struct Case {
        int signal;
        const char* said;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGKILL, "signal 9"}}) {
        SCOPED_TRACE(c.said);
        const TempFolder temp("e2e_worker_killed_");
        const fs::path out = temp / "frames";
        DemoProcess demo(program,
                         capture(out, {"--fps", "30", "--duration", "60", "--size", "960x540", "--jobs", "3"}));
        // The last segment's worker, killed as soon as it has started.
        pid_t last = -1;
        ASSERT_TRUE(demo.waitUntil(
            [&] {
                for (const pid_t worker : childrenOf(demo.pid()))
                    if (segmentOf(worker) > 0 && (last < 0 || segmentOf(worker) > segmentOf(last)))
                        last = worker;
                return childrenOf(demo.pid()).size() == 3 && last > 0;
            },
            2min))
            << demo.errorOutput();
        ASSERT_EQ(kill(last, c.signal), 0);
        EXPECT_EQ(demo.wait(2min), 1) << demo.errorOutput();
        const std::string err = demo.errorOutput();
        const std::regex missing("capture failed: frames ([0-9]+)-1799 of 1800 are missing: the capture worker drawing "
                                 "them \\(process " +
                                 std::to_string(last) + "\\) was ended by " + c.said + " from outside the capture");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, missing)) << err;
        EXPECT_EQ(occurrences(err, "capture failed"), 1u) << err;
        EXPECT_FALSE(fs::exists(out));
        expectConsistent(temp / "frames.partial", 30, std::stoi(m[1]));
    }
    // A video's segments cannot be joined past the gap: no video, and the same account.
    if (!onPath("ffmpeg"))
        return;
    const TempFolder temp("e2e_worker_killed_");
    const fs::path out = temp / "show.mp4";
    DemoProcess demo(program, capture(out, {"--fps", "30", "--duration", "60", "--size", "960x540", "--jobs", "3"}));
    pid_t last = -1;
    ASSERT_TRUE(demo.waitUntil(
        [&] {
            for (const pid_t worker : childrenOf(demo.pid()))
                if (segmentOf(worker) > 0 && (last < 0 || segmentOf(worker) > segmentOf(last)))
                    last = worker;
            return last > 0;
        },
        2min))
        << demo.errorOutput();
    ASSERT_EQ(kill(last, SIGINT), 0);
    EXPECT_EQ(demo.wait(2min), 1) << demo.errorOutput();
    const std::string err = demo.errorOutput();
    EXPECT_NE(err.find("of 1800 are missing: the capture worker drawing them (process " + std::to_string(last) +
                       ") was ended by SIGINT from outside the capture"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("no video was written"), std::string::npos) << err;
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 0) << "left behind";
}

// A second capture into an output another one is writing is refused at
// once, before its music; the first is not disturbed.
TEST(CaptureOutput, ASecondCaptureIntoTheSameOutputIsRefusedAtOnce)
{
    const TempFolder temp("e2e_two_captures_");
    const fs::path out = temp / "frames";
    DemoProcess first(program, capture(out, {"--fps", "30", "--duration", "30", "--size", "960x540"}));
    ASSERT_TRUE(first.waitUntil([&] { return fs::exists(e2e::framePath(temp / "frames.partial", 5)); }, 2min))
        << first.errorOutput();
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string err;
        EXPECT_EQ(runDemo(program, capture(out, {"--fps", "30", "--duration", "5", "--jobs", jobs}), 30s, &err), 1);
        EXPECT_NE(err.find("another capture is writing " + out.string() + " now"), std::string::npos) << err;
        EXPECT_EQ(err.find("preparing the music"), std::string::npos) << err;
    }
    EXPECT_EQ(first.wait(5min), 0) << first.errorOutput();
    expectConsistent(out, 30, 900);
}

// With `stty tostop` a background process that writes to the terminal is
// stopped: the workers never write to it. Ctrl-Z (SIGTSTP) stops them with
// the coordinator, and fg (SIGCONT) has them go on.
TEST(CaptureOutput, OnATerminalWithTostopWorkersNeitherHangNorRunOnWhenStopped)
{
    if (!onPath("script") || !onPath("stty"))
        GTEST_SKIP() << "script(1) and stty are needed for a terminal";
    const TempFolder temp("e2e_terminal_");
    const fs::path out = temp / "frames";
    std::string said;
    const std::string command =
        "stty tostop; exec " + program + " --capture " + out.string() + " --fps 10 --duration 10 --jobs 3";
    EXPECT_EQ(runDemo("script", {DEMO_DATA_DIR, {"-qec", command, "/dev/null"}}, 3min, &said), 0) << said;
    expectConsistent(out, 10, 100);

    const fs::path stopped = temp / "stopped";
    DemoProcess demo(program,
                     capture(stopped, {"--fps", "30", "--duration", "60", "--size", "960x540", "--jobs", "3"}));
    ASSERT_TRUE(demo.waitUntil([&] { return fs::exists(e2e::framePath(temp / "stopped.partial", 3)); }, 2min))
        << demo.errorOutput();
    const std::vector<pid_t> workers = childrenOf(demo.pid());
    ASSERT_FALSE(workers.empty());
    demo.signal(SIGTSTP, false);
    const auto allStopped = [&] {
        for (const pid_t p : workers)
            if (const char state = stateOf(p); state != 'T' && state != '?' && state != 'Z')
                return false;
        return stateOf(demo.pid()) == 'T';
    };
    for (int k = 0; k < 100 && !allStopped(); ++k)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(allStopped()) << "a worker ran on while the capture was stopped";
    demo.signal(SIGCONT, false);
    EXPECT_EQ(demo.wait(5min), 0) << demo.errorOutput();
    expectConsistent(stopped, 30, 1800);
}

// The folder being written removed under the capture: one message, and a true one.
TEST(CaptureOutput, AFolderRemovedDuringTheCaptureIsSaidOnceAndTruly)
{
    const TempFolder temp("e2e_removed_");
    const fs::path out = temp / "g", partial = temp / "g.partial";
    DemoProcess demo(program, capture(out, {"--fps", "30", "--duration", "60", "--size", "960x540", "--jobs", "3"}));
    ASSERT_TRUE(demo.waitUntil([&] { return fs::exists(e2e::framePath(partial, 20)); }, 2min)) << demo.errorOutput();
    // Removed as `rm -r` would, again while the workers still write into it.
    for (int k = 0; k < 200 && fs::exists(partial); ++k) {
        std::error_code ec;
        fs::remove_all(partial, ec);
    }
    ASSERT_FALSE(fs::exists(partial));
    EXPECT_EQ(demo.wait(2min), 1) << demo.errorOutput();
    const std::string err = demo.errorOutput();
    EXPECT_EQ(occurrences(err, "capture failed: the folder " + partial.string() + " was removed during the capture"),
              1u)
        << err;
    EXPECT_EQ(occurrences(err, "capture failed"), 1u) << err;
    EXPECT_NE(err.find("no frame was kept"), std::string::npos) << err;
    EXPECT_EQ(err.find("kept "), std::string::npos) << err;
}

// Names as long as a file name may be: the capture's own hidden names
// beside them fit, and a name whose partial capture could not be kept is
// refused before the music is prepared.
TEST(CaptureOutput, LongNamesWorkOrAreRefusedBeforeTheMusic)
{
    struct Case {
        std::size_t length;
        const char* extension;
        const char* jobs;
        int exitCode;
    };
    const bool haveFfmpeg = onPath("ffmpeg");
    for (const Case c : {Case{236, ".mp4", "2", 0}, Case{236, ".mp4", "1", 0}, Case{245, "", "2", 0},
                         Case{248, "", "2", 1}, Case{250, ".mkv", "2", 1}}) {
        const std::string name = std::string(c.length, 'n') + c.extension;
        SCOPED_TRACE(std::to_string(name.size()) + " bytes, --jobs " + c.jobs);
        if (*c.extension && c.exitCode == 0 && !haveFfmpeg)
            continue;
        const TempFolder temp("e2e_long_");
        std::string err;
        EXPECT_EQ(
            runDemo(program, capture(temp / name, {"--fps", "10", "--duration", "1", "--jobs", c.jobs}), 2min, &err),
            c.exitCode)
            << err;
        if (c.exitCode == 0) {
            EXPECT_TRUE(fs::exists(temp / name)) << err;
            EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
                << "temporaries left beside";
        } else {
            EXPECT_NE(err.find("is too long"), std::string::npos) << err;
            EXPECT_EQ(err.find("preparing the music"), std::string::npos) << err;
        }
    }
}

// An output the capture could not replace at its end is found before any work.
TEST(CaptureOutput, AnImmutableTargetIsFoundBeforeTheRender)
{
    const TempFolder temp("e2e_immutable_");
    const fs::path video = temp / "show.mp4", folder = temp / "frames";
    std::ofstream(video) << "an earlier video";
    fs::create_directories(folder);
    const auto chattr = [](const char* flag, const fs::path& path) {
        return std::system(("chattr " + std::string(flag) + " '" + path.string() + "' 2>/dev/null").c_str()) == 0;
    };
    if (!onPath("chattr") || !chattr("+i", video) || !chattr("+i", folder))
        GTEST_SKIP() << "chattr +i is not allowed here (root on a file system that has it)";
    for (const fs::path& out : {video, folder}) {
        SCOPED_TRACE(out.filename().string());
        std::string err;
        EXPECT_EQ(runDemo(program, capture(out, {"--fps", "10", "--duration", "1", "--jobs", "1"}), 1min, &err), 1);
        EXPECT_NE(err.find("immutable"), std::string::npos) << err;
        EXPECT_EQ(err.find("preparing the music"), std::string::npos) << err;
    }
    chattr("-i", video);
    chattr("-i", folder);
}

// A capture in several processes says each thing once: the coordinator's
// "preparing the music", the show's missing pieces from the process that
// draws, one closing account.
TEST(CaptureOutput, WithSeveralProcessesEachMessageComesOnce)
{
    const TempFolder temp("e2e_once_");   // no data at all: no music, no meshes
    std::string err;
    runDemo(program, {temp.path(), {"--capture", "frames", "--fps", "1", "--duration", "1", "--jobs", "2"}}, 5min,
            &err);
    for (const char* line : {"capture: preparing the music...", "no music: ", "no helicopter: "})
        EXPECT_EQ(occurrences(err, line), 1u) << line << "\n" << err;
}
