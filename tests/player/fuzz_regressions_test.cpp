// SPDX-License-Identifier: MIT
// fuzz_regressions_test.cpp -- modules the fuzzer found mishandled, kept as fixtures
#include "harness/test_songs.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Row 2 loops back to row 0 once (SB1) and delays itself (SE2) on another
// channel: libxmp 4.5 steps to row -1 for the delay, and leaves the loop and
// the delay pending when playback stops on that row. A file of its own for
// each case (ctest runs them side by side), removed when the case ends.
testsongs::TempFile writeLoopWithDelay()
{
    itwriter::Song song = testsongs::basic(1, 32, 3);
    itwriter::Pattern& p = song.patterns[0];
    p.cell(2, 2).command = itwriter::Cmd::S;
    p.cell(2, 2).commandValue = 0xB1;
    p.cell(2, 3).command = itwriter::Cmd::S;
    p.cell(2, 3).commandValue = 0xE2;
    return testsongs::TempFile(song);
}

// Rows seen, in order, one entry per change, over `ticks` ticks.
std::vector<int> playRows(Player& player, int ticks, int stopAtRow = -1)
{
    std::vector<int> rows;
    std::vector<std::int16_t> samples;
    for (int t = 0; t < ticks; ++t) {
        samples.clear();
        player.renderTick(samples);
        const int row = player.module()->currentRow();
        if (rows.empty() || rows.back() != row)
            rows.push_back(row);
        if (row == stopAtRow)
            break;
    }
    return rows;
}

TEST(FuzzRegressions, PatternLoopWithRowDelayNeverReportsANegativeRow)
{
    Player player;
    player.loadModule(writeLoopWithDelay().c_str());   // read whole: the file may go at once
    player.startOffline();
    const std::vector<int> rows = playRows(player, 80);
    for (const int r : rows)
        EXPECT_GE(r, 0);
    // The loop is taken once, then the pattern goes on.
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 6), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(rows.back(), rows[rows.size() - 2] + 1);
}

TEST(FuzzRegressions, StopOnALoopRowThenStartPlaysFromRowZero)
{
    Player player;
    player.loadModule(writeLoopWithDelay().c_str());   // read whole: the file may go at once
    player.startOffline();
    playRows(player, 80, 2);   // stops on row 2's first tick: loop and delay pending
    player.stop();
    player.startOffline();
    const std::vector<int> rows = playRows(player, 30);
    for (const int r : rows)
        EXPECT_GE(r, 0);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], 0);
}

}   // namespace
