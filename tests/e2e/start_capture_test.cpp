// SPDX-License-Identifier: MIT
// start_capture_test.cpp -- a capture from a later song position is the capture from the start, byte for byte
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using e2e::framePath;

int capture(const fs::path& folder, const std::vector<std::string>& extra, std::string* errors = nullptr)
{
    std::vector<std::string> arguments = {"--capture", folder.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, arguments}, std::chrono::minutes(10), errors);
}

// The show frames a capture from a later position ran undrawn, as it says.
std::uint64_t leadOf(const std::string& errors)
{
    std::smatch m;
    static const std::regex said("running the show's first ([0-9]+) frames undrawn");
    return std::regex_search(errors, m, said) ? std::stoull(m[1].str()) : 0;
}

// music.wav's sample frames from `first` on, `count` of them (44-byte header, 4 bytes each).
std::string musicFrom(const fs::path& folder, std::uint64_t first, std::uint64_t count)
{
    const std::string wav = readFile(folder / "music.wav");
    const std::uint64_t at = 44 + first * 4;
    return at < wav.size() ? wav.substr(at, count * 4) : std::string();
}

}   // namespace

// Each position leaves state the next ones draw with (the blend function at
// 1, 13 and 45, the depth test after 45, the levels and their decay
// everywhere): a capture from there, in one process or in several, must
// show what the capture from the song's start shows at that time, at a rate
// where positions begin on a frame (7 fps) and at one where they do not.
TEST(StartCapture, FramesAndMusicAreThoseOfTheCaptureFromTheStart)
{
    struct Case {
        int fps;
        std::vector<int> starts;
        double straightSeconds;   // enough of the straight capture to hold every start's frames
    };
    for (const Case& c : {Case{7, {1, 13, 45}, 46 * 6.86 + 1.5}, Case{30, {2}, 2 * 6.86 + 1.5}}) {
        const TempFolder straightFolder("e2e_straight_");
        const fs::path& straight = straightFolder.path();
        const std::string fps = std::to_string(c.fps);
        ASSERT_EQ(capture(straight, {"--fps", fps, "--duration", std::to_string(c.straightSeconds), "--jobs", "1"}), 0);
        const std::uint64_t samplesPerFrame = 44100 / static_cast<std::uint64_t>(c.fps);
        for (const int start : c.starts) {
            std::uint64_t lead = 0;
            for (const char* jobs : {"1", "3"}) {
                SCOPED_TRACE(testing::Message() << c.fps << " fps, start " << start << ", jobs " << jobs);
                const TempFolder folder("e2e_start_");
                std::string errors;
                ASSERT_EQ(capture(folder.path(),
                                  {"--fps", fps, "--start", std::to_string(start), "--duration", "1", "--jobs", jobs},
                                  &errors),
                          0)
                    << errors;
                if (std::string(jobs) == "1")
                    lead = leadOf(errors);   // a parallel capture's coordinator leaves it to the workers
                ASSERT_GT(lead, 0u) << errors;
                std::uint64_t frames = 0;
                for (; fs::exists(framePath(folder.path(), static_cast<int>(frames))); ++frames)
                    ASSERT_TRUE(readFile(framePath(folder.path(), static_cast<int>(frames))) ==
                                readFile(framePath(straight, static_cast<int>(lead + frames))))
                        << "frame " << frames << " is not frame " << lead + frames << " of the capture from the start";
                EXPECT_EQ(frames, static_cast<std::uint64_t>(c.fps));
                EXPECT_TRUE(musicFrom(folder.path(), 0, frames * samplesPerFrame) ==
                            musicFrom(straight, lead * samplesPerFrame, frames * samplesPerFrame));
            }
        }
    }
}
