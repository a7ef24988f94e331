// SPDX-License-Identifier: MIT
// module_file_test.cpp -- what loadModule refuses to read: files that never end or block, and files too large
#include "harness/temp_folder.h"
#include "harness/test_songs.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <sys/stat.h>   // mkfifo

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class ModuleFiles : public testing::Test {
protected:
    // The message loadModule throws for the file, "" when it loads.
    static std::string loadError(const fs::path& path)
    {
        Player player;
        try {
            player.loadModule(path.c_str());
        } catch (const MikModException& e) {
            EXPECT_EQ(player.module(), nullptr);
            return e.message ? e.message : "(null)";
        }
        return "";
    }

    const TempFolder temp{"module_files_"};
    const fs::path folder = temp.path();
};

// None of these may block, spin or fill the memory: each fails at once.
TEST_F(ModuleFiles, WhatNeverEndsOrIsTooLargeIsRefusedUnread)
{
    const std::vector<std::uint8_t> song = testsongs::basic().toBytes();
    auto sparse = [](const fs::path& p, const std::vector<std::uint8_t>& head, std::uintmax_t size) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        fs::resize_file(p, size);   // a hole: no disk space
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    const std::uintmax_t threeGigabytes = std::uintmax_t{3} << 30;
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "Can't open file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "Can't open file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Can't open file"},
        {"3 GB of zeros", [&](const fs::path& p) { sparse(p, {}, threeGigabytes); }, "Unknown module type"},
        {"3 GB behind a module's header", [&](const fs::path& p) { sparse(p, song, threeGigabytes); },
         Player::tooLargeMessage},
        {"one byte over the limit", [&](const fs::path& p) { sparse(p, song, Player::maxModuleBytes + 1); },
         Player::tooLargeMessage},
        {"the module itself", [&](const fs::path& p) { sparse(p, song, song.size()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "song.it";
        fs::remove_all(path);
        c.make(path);
        EXPECT_EQ(loadError(path), c.error);
    }
}

}   // namespace
