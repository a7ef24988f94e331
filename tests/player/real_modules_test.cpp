// SPDX-License-Identifier: MIT
// real_modules_test.cpp -- every .it of Debian's pingus-data and gltron packages plays offline
#include "player/played_rows.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> realModules()
{
    std::vector<std::string> found;
    for (const char* dir : {"/usr/share/games/pingus/data/music", "/usr/share/games/gltron/music"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".it")
                found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

const char* const RevengeOfCats = "/usr/share/games/gltron/music/song_revenge_of_cats.it";

struct Playback {
    std::uint64_t hash = 1469598103934665603ull;
    int maxPosition = 0;
    std::vector<std::pair<int, int>> rows;   // (position, row) at each new row
};

Playback play(const std::string& path, int ticks, bool loop = false)
{
    Player player;
    loadToPlayOnce(player, path.c_str());
    if (loop) {
        PlayerSettings settings;
        player.getSettings(settings);
        settings.loop = 1;
        player.setSettings(settings);
    }
    player.startOffline();
    Playback run;
    std::vector<std::int16_t> out;
    for (int t = 0; t < ticks; ++t) {
        out.clear();
        player.renderTick(out);
        for (const auto v : out)
            run.hash = (run.hash ^ static_cast<std::uint16_t>(v)) * 1099511628211ull;
        const Module& m = *player.module();
        run.maxPosition = std::max(run.maxPosition, m.currentPosition());
        const std::pair<int, int> at{m.currentPosition(), m.currentRow()};
        if (run.rows.empty() || run.rows.back() != at)
            run.rows.push_back(at);
    }
    return run;
}

TEST(RealModules, EveryModuleLoadsAndPlaysTheSameTwice)
{
    const auto modules = realModules();
    if (modules.empty())
        GTEST_SKIP() << "pingus-data and gltron are not installed";
    for (const auto& path : modules) {
        const Playback a = play(path, 3000);
        const Playback b = play(path, 3000);
        EXPECT_GT(a.maxPosition, 0) << path;
        EXPECT_EQ(a.hash, b.hash) << path;
        EXPECT_EQ(a.rows, b.rows) << path;
    }
}

TEST(RealModules, RevengeOfCatsFollowsTheOrderListRules)
{
    if (!fs::exists(RevengeOfCats))
        GTEST_SKIP() << "gltron is not installed";
    // Orders: 3, 11, 20, ... are 254; 68-71 are 255 followed by further
    // sub-songs; pattern 58 at position 67 jumps back to position 4 (B04);
    // pattern 2 (position 2) breaks at row 61 (C00) to position 4. Looped,
    // the jump back is followed.
    const Playback run = play(RevengeOfCats, 30000, true);
    std::set<int> visited;
    for (const auto& [pos, row] : run.rows)
        visited.insert(pos);
    for (const int skipped : {3, 11, 20, 25, 34})
        EXPECT_FALSE(visited.count(skipped)) << skipped;
    EXPECT_FALSE(visited.count(68));
    EXPECT_LE(*visited.rbegin(), 67);   // the sub-songs after the end markers are never reached
    bool breakSeen = false, backJumpSeen = false;
    for (std::size_t i = 1; i < run.rows.size(); ++i) {
        if (run.rows[i - 1] == std::make_pair(2, 61)) {
            breakSeen = true;
            EXPECT_EQ(run.rows[i], std::make_pair(4, 0));
        }
        if (run.rows[i - 1].first == 2 && run.rows[i].first != 2) {
            EXPECT_EQ(run.rows[i].first, 4);   // over the 254
        }
        if (run.rows[i - 1].first == 67 && run.rows[i].first != 67) {
            backJumpSeen = true;
            EXPECT_EQ(run.rows[i], std::make_pair(4, 0));
        }
    }
    EXPECT_TRUE(breakSeen);
    EXPECT_TRUE(backJumpSeen);

    // Played once, the song finishes where the jump back would repeat it.
    const Playback once = play(RevengeOfCats, 30000);
    ASSERT_GE(once.rows.size(), 2u);
    EXPECT_EQ(once.rows.back(), std::make_pair(0, 64));   // finished: position 0, the row after the last
    EXPECT_EQ(once.rows[once.rows.size() - 2].first, 67);

    // A skip from position 67 lands on the end marker: with loop 0 the song finishes.
    Player player;
    loadToPlayOnce(player, RevengeOfCats);
    player.startOffline();
    std::vector<std::int16_t> out;
    while (player.module()->currentPosition() != 67) {
        player.module()->nextPosition();
        for (int t = 0; t < 3 && player.module()->currentPosition() != 67; ++t)
            player.renderTick(out);
        ASSERT_FALSE(player.module()->isFinished());
    }
    player.module()->nextPosition();
    for (int t = 0; t < 8 && !player.module()->isFinished(); ++t)
        player.renderTick(out);
    EXPECT_TRUE(player.module()->isFinished());
    EXPECT_EQ(player.module()->currentPosition(), 0);
}

// Where a module played once (loop off) finishes: the tick of the end of its
// order list, or the first tick that would enter a row already played. The
// capture finds the same tick on the looped song with played_rows.h.
struct Ending {
    bool finished = false;
    std::uint64_t frames = 0;   // before the finishing tick
};

Ending endOf(const std::string& path, bool loop, std::uint64_t capFrames)
{
    Player player;
    loadToPlayOnce(player, path.c_str());
    PlayerSettings settings;
    player.getSettings(settings);
    settings.loop = loop ? 1 : 0;
    player.setSettings(settings);
    player.startOffline();
    PlayedRows rows;
    Ending end;
    std::vector<std::int16_t> out;
    while (end.frames < capFrames) {
        out.clear();
        const std::size_t frames = player.renderTick(out);
        const Module& m = *player.module();
        if (m.isFinished() || (loop && !rows.enter(m.currentPosition(), m.currentRow(), m.rowCells()))) {
            end.finished = true;
            break;
        }
        end.frames += frames;
    }
    return end;
}

TEST(RealModules, PlayedOnceEachFinishesWhereItWouldFirstRepeat)
{
    const auto modules = realModules();
    if (modules.empty())
        GTEST_SKIP() << "pingus-data and gltron are not installed";
    const std::uint64_t cap = 44100ull * 1200;
    for (const auto& path : modules) {
        SCOPED_TRACE(path);
        const Ending once = endOf(path, false, cap);
        const Ending looped = endOf(path, true, cap);
        EXPECT_TRUE(once.finished);
        EXPECT_TRUE(looped.finished);
        EXPECT_EQ(once.frames, looped.frames);
    }
    // The song that jumps back for ever ends with its first pass: 4:52, as libxmp's own player ends it.
    if (fs::exists(RevengeOfCats)) {
        EXPECT_NEAR(static_cast<double>(endOf(RevengeOfCats, false, cap).frames) / 44100, 292.0, 0.5);
    }
}

}   // namespace
