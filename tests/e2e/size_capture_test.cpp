// SPDX-License-Identifier: MIT
// size_capture_test.cpp -- captures at --size: 16:9 fills the frame and matches the program's own picture, 4:3 gets bars
#include "harness/demo_process.h"
#include "harness/temp_folder.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Half a second of position 6 (title, dinosaur, channel ring), two frames.
std::vector<std::string> captureOf(const fs::path& folder, const std::string& size)
{
    std::vector<std::string> args = {"--capture", folder.string(), "--start", "6", "--duration", "0.5", "--fps", "4"};
    if (!size.empty()) {
        args.push_back("--size");
        args.push_back(size);
    }
    return args;
}

bool rowIsBlack(const e2e::Image& image, int y)
{
    for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* p = image.at(x, y);
        if (p[0] | p[1] | p[2])
            return false;
    }
    return true;
}

// Mean absolute difference per channel between `big` averaged down over
// boxes onto a w x h grid and the w x h region of `small` at (x0, y0).
double meanDifference(const e2e::Image& big, const e2e::Image& small, int x0, int y0, int w, int h)
{
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx0 = x * big.width / w, bx1 = std::max(bx0 + 1, (x + 1) * big.width / w);
            const int by0 = y * big.height / h, by1 = std::max(by0 + 1, (y + 1) * big.height / h);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int by = by0; by < by1; ++by)
                    for (int bx = bx0; bx < bx1; ++bx)
                        sum += big.at(bx, by)[c];
                total += std::fabs(sum / ((bx1 - bx0) * (by1 - by0)) - small.at(x0 + x, y0 + y)[c]);
            }
        }
    return total / (3.0 * w * h);
}

TEST(SizeCapture, A1080pFrameFillsTheFrameAndIsTheProgramsOwnPictureLarger)
{
    const TempFolder largeFolder("e2e_1920x1080_"), ownFolder("e2e_own_");
    const fs::path &large = largeFolder.path(), &own = ownFolder.path();
    ASSERT_EQ(runDemo(DEMO1024_PROGRAM, {DEMO_DATA_DIR, captureOf(large, "1920x1080")}, std::chrono::minutes(5)), 0);
    ASSERT_EQ(runDemo(DEMO1024_PROGRAM, {DEMO_DATA_DIR, captureOf(own, "")}, std::chrono::minutes(5)), 0);

    for (int k = 0; k < 2; ++k) {
        const e2e::Image big = e2e::readPng(e2e::framePath(large, k));
        const e2e::Image small = e2e::readPng(e2e::framePath(own, k));
        ASSERT_EQ(big.width, 1920);
        ASSERT_EQ(big.height, 1080);
        ASSERT_EQ(small.width, 1024);
        EXPECT_FALSE(rowIsBlack(big, 0)) << "a bar at the top of frame " << k;
        EXPECT_FALSE(rowIsBlack(big, 1079)) << "a bar at the bottom of frame " << k;
        // demo1024 letterboxes its 4:3 window to (0, 96, 1024, 576).
        EXPECT_TRUE(rowIsBlack(small, 95));
        EXPECT_FALSE(rowIsBlack(small, 96));
        // Same scene, camera and colours: only edges differ with the resolution.
        EXPECT_LT(meanDifference(big, small, 0, 96, 1024, 576), 3.0) << "frame " << k;
    }
}

TEST(SizeCapture, AFourByThreeSizeGetsTheLetterboxAndBadSizesAreRefused)
{
    const TempFolder temp("e2e_800x600_");
    const fs::path& folder = temp.path();
    ASSERT_EQ(runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, captureOf(folder, "800x600")}, std::chrono::minutes(5)), 0);
    const e2e::Image frame = e2e::readPng(e2e::framePath(folder, 0));
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    // 800 x 9 / 16 = 450 rows of picture from row 75 on.
    EXPECT_TRUE(rowIsBlack(frame, 74));
    EXPECT_FALSE(rowIsBlack(frame, 75));
    EXPECT_FALSE(rowIsBlack(frame, 524));
    EXPECT_TRUE(rowIsBlack(frame, 525));

    for (const char* bad : {"319x180", "320x179", "3841x2160", "3840x2161", "1920", "1920x", "x1080", "1920x1080x2",
                            "-1920x1080", "1920x 1080"})
        EXPECT_EQ(runDemo(DEMO_PROGRAM, {DEMO_DATA_DIR, {"--size", bad}}, std::chrono::minutes(1)), 2) << bad;
}

}   // namespace
