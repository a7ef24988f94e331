// SPDX-License-Identifier: MIT
// parallel_capture_test.cpp -- a folder capture in several processes is the capture in one, byte for byte
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int capture(const fs::path& folder, const std::vector<std::string>& extra, std::string* errors = nullptr)
{
    std::vector<std::string> arguments = {"--capture", folder.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, arguments}, std::chrono::minutes(10), errors);
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}   // namespace

// Several joins in each case: every worker runs the frames before its
// segment undrawn, and must arrive at them with the music, the levels, the
// clocks and the GL state of a capture that drew them all.
TEST(ParallelCapture, FramesAndMusicAreByteIdenticalToOneProcessAcrossTheJoins)
{
    struct Case {
        const char* fps;
        const char* start;
        const char* duration;
        const char* jobs;
    };
    for (const Case& c : {Case{"8", "0", "6", "4"}, Case{"5", "9", "8", "3"}}) {
        SCOPED_TRACE(std::string("fps ") + c.fps + ", start " + c.start + ", jobs " + c.jobs);
        const TempFolder serialFolder("e2e_serial_"), parallelFolder("e2e_parallel_");
        const fs::path &serial = serialFolder.path(), &parallel = parallelFolder.path();
        const std::vector<std::string> common = {"--fps", c.fps, "--start", c.start, "--duration", c.duration};
        std::vector<std::string> one = common, many = common;
        one.insert(one.end(), {"--jobs", "1"});
        many.insert(many.end(), {"--jobs", c.jobs});
        std::string errors;
        ASSERT_EQ(capture(serial, one), 0);
        ASSERT_EQ(capture(parallel, many, &errors), 0) << errors;
        EXPECT_NE(errors.find(std::string("in ") + c.jobs + " processes"), std::string::npos) << errors;

        const std::vector<std::string> files = names(serial);
        ASSERT_EQ(names(parallel), files);   // no temporaries left, no frame more or less
        ASSERT_GT(files.size(), 30u);
        for (const std::string& name : files)
            EXPECT_TRUE(readFile(serial / name) == readFile(parallel / name)) << name << " differs";
    }
}

// A worker held up (as a busy machine may hold one) while the others finish
// is asked to split when it goes on: it ends its segment early, a new worker
// draws the rest, and the folder is still the one-process capture's.
TEST(ParallelCapture, AWorkerLeftBehindGivesTheRestOfItsSegmentToANewOne)
{
    const TempFolder serialFolder("e2e_serial_"), parallelFolder("e2e_split_");
    const fs::path &serial = serialFolder.path(), &parallel = parallelFolder.path();
    const std::vector<std::string> span = {"--fps", "30", "--start", "3", "--duration", "4"};
    std::vector<std::string> one = span;
    one.insert(one.end(), {"--jobs", "1"});
    ASSERT_EQ(capture(serial, one), 0);

    std::vector<std::string> arguments = {"--capture", parallel.string(), "--jobs", "3"};
    arguments.insert(arguments.end(), span.begin(), span.end());
    DemoLaunch launch{DEMO_DATA_DIR, arguments};
    launch.environment = {"DEMO_CAPTURE_SPLIT_SECONDS=0"};   // any saving is worth a split
    DemoProcess demo(DEMO_PROGRAM, launch);
    // Hold the first worker before it draws.
    pid_t first = -1;
    ASSERT_TRUE(demo.waitUntil(
        [&] {
            for (const pid_t worker : childrenOf(demo.pid()))
                if (readFile(fs::path("/proc") / std::to_string(worker) / "cmdline").find("--capture-worker=0:") !=
                    std::string::npos)
                    first = worker;
            return first > 0;
        },
        std::chrono::minutes(2)))
        << demo.errorOutput();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    // The others finish (their frames wait in the private folder), then it goes on.
    const bool othersDone = demo.waitUntil([&] { return childrenOf(demo.pid()).size() <= 1; }, std::chrono::minutes(2));
    kill(first, SIGCONT);
    ASSERT_TRUE(othersDone) << demo.errorOutput();
    ASSERT_EQ(demo.wait(std::chrono::minutes(2)), 0) << demo.errorOutput();
    EXPECT_NE(demo.errorOutput().find("capture: frames 0-"), std::string::npos) << demo.errorOutput();

    const std::vector<std::string> files = names(serial);
    ASSERT_EQ(names(parallel), files);
    for (const std::string& name : files)
        EXPECT_TRUE(readFile(serial / name) == readFile(parallel / name)) << name << " differs";
}

// Ctrl-C reaches the coordinator (the workers are in a group of their own):
// every worker stops, and the folder keeps the frames from the first up to
// the first one missing and music.wav exactly as long, as one process does.
TEST(ParallelCapture, AnInterruptKeepsAnUnbrokenRunOfFramesAndTheirMusic)
{
    const TempFolder temp("e2e_interrupted_");
    const fs::path output = temp / "frames", folder = temp / "frames.partial";   // interrupted: kept beside
    DemoProcess demo(DEMO_PROGRAM, {DEMO_DATA_DIR, {"--capture", output.string(), "--fps", "30", "--jobs", "3"}});
    ASSERT_TRUE(demo.waitUntil([&] { return fs::exists(e2e::framePath(folder, 20)); }, std::chrono::minutes(2)));
    demo.signal(SIGINT, true);
    EXPECT_EQ(demo.wait(std::chrono::minutes(2)), 130) << demo.errorOutput();

    std::size_t frames = 0;
    while (fs::exists(e2e::framePath(folder, static_cast<int>(frames))))
        ++frames;
    EXPECT_GE(frames, 21u);
    EXPECT_EQ(names(folder).size(), frames + 1) << "frames beyond the first gap, or temporaries";
    const std::string wav = readFile(folder / "music.wav");
    // 44-byte header, 4 bytes a sample frame; frame k starts at floor(k * 44100 / 30).
    EXPECT_EQ(wav.size(), 44 + 4 * (frames * 44100 / 30));
    EXPECT_NE(demo.errorOutput().find("capture interrupted by SIGINT after " + std::to_string(frames) + " frames"),
              std::string::npos)
        << demo.errorOutput();
    EXPECT_FALSE(fs::exists(output));
    // Said once, at once, by the coordinator: what it keeps, then what it kept.
    const std::string err = demo.errorOutput();
    EXPECT_EQ(err.find("capture: stopping (SIGINT)"), err.rfind("capture: stopping (SIGINT)")) << err;
    EXPECT_LT(err.find("capture: stopping (SIGINT)"), err.find("capture interrupted by SIGINT")) << err;
    EXPECT_EQ(err.find("capture interrupted"), err.rfind("capture interrupted")) << err;
}

// The segments are encoded apart, each from a keyframe: the pictures differ
// from one process's within x264's error, everything else is the same.
TEST(ParallelCapture, AVideoHasTheSameFramesDurationAndSoundWithinASmallError)
{
    if (!onPath("ffmpeg") || !onPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const TempFolder temp("e2e_video_");
    const fs::path& folder = temp.path();
    const std::string one = (folder / "one.mp4").string(), many = (folder / "many.mp4").string();
    const std::vector<std::string> common = {"--fps", "30", "--start", "3", "--duration", "5"};
    std::vector<std::string> a = {"--capture", one, "--jobs", "1"}, b = {"--capture", many, "--jobs", "3"};
    a.insert(a.end(), common.begin(), common.end());
    b.insert(b.end(), common.begin(), common.end());
    std::string errors;
    ASSERT_EQ(runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, a}, std::chrono::minutes(5)), 0);
    ASSERT_EQ(runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, b}, std::chrono::minutes(5), &errors), 0) << errors;
    EXPECT_NE(errors.find("in 3 processes"), std::string::npos) << errors;

    auto probe = [](const std::string& path) {
        return programOutput("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                         "stream=codec_type,duration,nb_read_frames", "-of", "csv", path});
    };
    // "stream,video,DURATION,FRAMES\nstream,audio,DURATION,FRAMES\n"
    auto fields = [](const std::string& text) {
        std::vector<double> values;
        for (std::size_t at = 0; (at = text.find(',', at)) != std::string::npos;)
            if (++at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at]))))
                values.push_back(std::stod(text.substr(at)));
        return values;
    };
    const std::vector<double> serial = fields(probe(one)), parallel = fields(probe(many));
    ASSERT_EQ(serial.size(), 4u) << probe(one);
    ASSERT_EQ(parallel.size(), 4u) << probe(many);
    EXPECT_EQ(serial[1], 150);   // 5 s at 30 fps
    EXPECT_EQ(parallel[1], serial[1]);
    EXPECT_EQ(parallel[3], serial[3]);             // audio packets
    EXPECT_NEAR(parallel[0], serial[0], 0.0015);   // the segments' millisecond timestamps
    EXPECT_NEAR(parallel[2], serial[2], 0.0015);
    auto sound = [](const std::string& path) {
        return programOutput("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"});
    };
    EXPECT_EQ(sound(many), sound(one));
    // Every frame within 40 dB PSNR of one process's (x264 at -crf 18 gives ~45-50 on the show).
    std::string log;   // ffmpeg's report on standard error: "... PSNR ... min:42.1 max:..."
    runDemo("ffmpeg", {folder, {"-i", one, "-i", many, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"}},
            std::chrono::minutes(5), &log);
    const std::size_t min = log.find("min:");
    ASSERT_NE(min, std::string::npos) << log;
    const std::string psnr = log.substr(min, log.find_first_not_of("0123456789.inf", min + 4) - min);
    if (psnr.find("inf") == std::string::npos) {
        EXPECT_GE(std::stod(psnr.substr(4)), 40.0) << psnr;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "temporaries left";
}
