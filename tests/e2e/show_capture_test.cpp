// SPDX-License-Identifier: MIT
// show_capture_test.cpp -- the whole show captured by the real program, checked frame by frame
#include "data/show_contract.h"
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using e2e::framePath;
using e2e::Image;
using e2e::readPng;

// The demo from the data folder, headless, to its end.
int runDemo(const std::vector<std::string>& arguments)
{
    return ::runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, arguments}, std::chrono::minutes(25));
}

constexpr int fps = CAPTURE_FPS;

// Seconds a pattern of the show's song lasts: 128 rows at its initial speed
// and tempo (bytes 0x32 and 0x33 of the IT header).
double patternSeconds()
{
    const std::string song = readFile(fs::path(DEMO_DATA_DIR) / show::moduleFile);
    const int speed = static_cast<std::uint8_t>(song.at(0x32));
    const int tempo = static_cast<std::uint8_t>(song.at(0x33));
    const int tickFrames = 44100 * 125 / (tempo * 50);
    return 128.0 * speed * tickFrames / 44100.0;
}

// Mean colour of the pixels at the centre of the picture that stand out from
// the dark backdrop: the title word of positions 0-3 (the channel ring lies
// around it).
std::array<double, 3> titleColour(const Image& image)
{
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = image.height * 9 / 20; y < image.height * 11 / 20; ++y)
        for (int x = image.width * 2 / 5; x < image.width * 3 / 5; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] + p[1] + p[2] < 150)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    for (double& s : sum)
        s /= count > 0 ? count : 1;
    return sum;
}

}   // namespace

TEST(ShowCapture, WholeShowEndsByItselfInStepWithTheSongAndShowsItsScenes)
{
    const TempFolder temp("show_capture_whole_");
    const fs::path& dir = temp.path();
    ASSERT_EQ(runDemo({"--windowed", "--capture", dir.string(), "--fps", std::to_string(fps)}), 0);

    int frames = 0;
    while (fs::exists(framePath(dir, frames)))
        ++frames;

    // The song's length from its own structure: the show's positions of 128 rows.
    const double expectedSeconds = show::positions * patternSeconds();
    EXPECT_NEAR(frames / static_cast<double>(fps), expectedSeconds, 2.0);

    // The music is exactly as long as the frames: 16-bit stereo at 44100 Hz.
    const auto wavBytes = static_cast<double>(fs::file_size(dir / "music.wav")) - 44;
    EXPECT_NEAR(wavBytes / 4 / 44100.0, frames / static_cast<double>(fps), 1.0 / fps + 0.05);

    // No frame is blank: each one has the backdrop's gradient at least.
    for (int k = 0; k < frames; ++k) {
        const Image image = readPng(framePath(dir, k));
        ASSERT_EQ(image.width, 640) << "frame " << k;
        double mean = 0, square = 0;
        const std::size_t n = image.rgb.size();
        for (std::uint8_t v : image.rgb) {
            mean += v;
            square += static_cast<double>(v) * v;
        }
        mean /= n;
        const double deviation = std::sqrt(std::max(0.0, square / n - mean * mean));
        EXPECT_GT(deviation, 2.0) << "frame " << k << " is blank";
    }

    // A moment late in a position, on a half second so that every capture
    // rate has a frame there.
    auto frameLateIn = [&](int position) {
        const double seconds = std::floor((position + 0.92) * patternSeconds() * 2) / 2;
        return static_cast<int>(std::lround(seconds * fps));
    };

    // The title words of positions 0-3 are lit and blended towards white but
    // keep their colours: blue "quandrel", green "presents:", yellow-green
    // "tavi", red (with blue) "rulk".
    const int red = 0, green = 1, blue = 2;
    struct Tint {
        int strongest;
        std::vector<int> weaker;
    } const tints[4] = {{blue, {red, green}}, {green, {red, blue}}, {green, {red, blue}}, {red, {green}}};
    for (int position = 0; position < 4; ++position) {
        const std::array<double, 3> colour = titleColour(readPng(framePath(dir, frameLateIn(position))));
        SCOPED_TRACE("position " + std::to_string(position));
        for (int weaker : tints[position].weaker)
            EXPECT_GT(colour[tints[position].strongest], colour[weaker] + 10);
    }

    // The backdrop's lower edge moves from blue towards red over the song:
    // compare red to blue in the bottom corner of the 16:9 picture.
    auto redOverBlue = [&](int position) {
        const Image image = readPng(framePath(dir, frameLateIn(position)));
        const std::uint8_t* p = image.at(4, image.height - 64);
        return p[0] / (p[2] + 1.0);
    };
    EXPECT_GT(redOverBlue(21), redOverBlue(0) + 0.1);
    EXPECT_GT(redOverBlue(47), redOverBlue(21) + 0.1);
}

TEST(ShowCapture, TwoCapturesOfTheSameStretchAreIdentical)
{
    const TempFolder firstFolder("show_capture_first_"), secondFolder("show_capture_second_");
    const fs::path &first = firstFolder.path(), &second = secondFolder.path();
    const std::vector<std::string> stretch{"--start", "12", "--duration", "1.5", "--fps", "10"};
    auto arguments = [&](const fs::path& dir) {
        std::vector<std::string> a{"--capture", dir.string()};
        a.insert(a.end(), stretch.begin(), stretch.end());
        return a;
    };
    ASSERT_EQ(runDemo(arguments(first)), 0);
    ASSERT_EQ(runDemo(arguments(second)), 0);
    int frames = 0;
    for (; fs::exists(framePath(first, frames)); ++frames)
        EXPECT_EQ(readFile(framePath(first, frames)), readFile(framePath(second, frames))) << "frame " << frames;
    EXPECT_EQ(frames, 15);
    EXPECT_FALSE(fs::exists(framePath(second, frames)));
    EXPECT_EQ(readFile(first / "music.wav"), readFile(second / "music.wav"));
}

TEST(ShowCapture, BadOptionsGiveTheUsageAndExitCodeTwo)
{
    EXPECT_EQ(runDemo({"--no-such-option"}), 2);
    EXPECT_EQ(runDemo({"--capture", "x", "--fps", "zero"}), 2);
    EXPECT_EQ(runDemo({"--help"}), 0);
}
