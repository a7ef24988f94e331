// SPDX-License-Identifier: MIT
// output_place_test.cpp -- the output's lock, the hidden names beside it, the partial folder taking its place
#include "capture/output_place.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>   // mkdtemp
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace output_place;

namespace {

// Whether a new process (not sharing our lock's open file) may take the output's lock now.
bool anotherProcessMayLock(const std::string& output)
{
    const pid_t child = fork();
    if (child == 0) {
        std::string error;
        // The temporary Lock lives until the end of the full expression, and _exit never returns,
        // so its destructor does not run in the child. _exit also skips the exit handlers and
        // stdio buffers inherited from the test process.
        _exit(Lock::take(output, error) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as refused, not as a lock taken.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}   // namespace

TEST(OutputPlace, TheLockKeepsASecondCaptureOutUntilItIsDropped)
{
    const TempFolder dir{"place_"};
    // "frames" and "frames/" come one after the other, so a lock that outlived the first round
    // would show up in the second.
    for (const std::string& output :
         {(dir / "frames").string(), (dir / "frames/").string(), (dir / "a.mp4").string()}) {
        SCOPED_TRACE(output);
        std::string error;
        {
            // The enclosing block sets the lock's lifetime: it is dropped at the closing brace,
            // before the checks that the lock file is gone and the name is free.
            const std::unique_ptr<Lock> lock = Lock::take(output, error);
            ASSERT_TRUE(lock) << error;
            EXPECT_FALSE(anotherProcessMayLock(output));
            std::string second;
            EXPECT_FALSE(Lock::take(output, second));   // the same process, a second capture: refused too
            EXPECT_NE(second.find("another capture is writing"), std::string::npos) << second;
            EXPECT_TRUE(anotherProcessMayLock((dir / "other").string()));   // another name is free
        }
        // For a.mp4 the lock file is .a.mp4.lock, in the same folder as the output.
        EXPECT_FALSE(fs::exists(dir / ("." + placeOf(output).name + ".lock"))) << "the lock file outlived its capture";
        EXPECT_TRUE(anotherProcessMayLock(output));
    }
}

TEST(OutputPlace, HiddenNamesFitTheFileSystemForAnyNameThatFits)
{
    const TempFolder dir{"place_"};
    struct Case {
        std::size_t length;
        bool video, fits;
    };
    // A folder name passes at 247 characters and fails at 248, eight short of the usual 255-byte
    // limit. The video of 250 becomes 254 with its extension: it would fit by itself, but is
    // refused because the hidden names made from it are longer.
    for (const Case c : {Case{240, true, true}, Case{245, false, true}, Case{247, false, true}, Case{248, false, false},
                         Case{250, true, false}, Case{256, false, false}}) {
        const std::string name = std::string(c.length, 'n') + (c.video ? ".mp4" : "");
        SCOPED_TRACE(name.size());
        const std::string output = (dir / name).string();
        std::string error;
        EXPECT_EQ(namesFit(output, c.video, error), c.fits) << error;
        if (!c.fits)
            continue;
        // mkdtemp writes the name it chose into this string, so it must be modifiable, and
        // afterwards it holds the path of the folder that removeLeftovers has to delete.
        std::string pattern = temporaryPattern(output);
        EXPECT_LE(fs::path(pattern).filename().string().size(), 255u);
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        // Held until the end of the round, so the leftovers are removed while this output is
        // locked.
        const std::unique_ptr<Lock> lock = Lock::take(output, error);
        EXPECT_TRUE(lock) << error;
        // A leftover of a dead capture under that name goes; another name's stays.
        const fs::path others = dir / ".other.capture-abcdef";
        fs::create_directories(others);
        removeLeftovers(output);
        EXPECT_FALSE(fs::exists(pattern));
        EXPECT_TRUE(fs::exists(others));
        fs::remove(others);
    }
}

TEST(OutputPlace, ACompletePartialFolderReplacesTheEarlierCaptureAndKeepsTheUsersFiles)
{
    const TempFolder dir{"place_"};
    const fs::path folder = dir / "F", partial = dir / "F.partial";
    struct Case {
        const char* name;
        bool earlier;   // a folder at F before: an earlier capture and a file of the user's
        bool link;      // F a link to a folder: replaced, its target untouched
    };
    for (const Case c : {Case{"no earlier", false, false}, Case{"earlier", true, false}, Case{"link", false, true}}) {
        SCOPED_TRACE(c.name);
        // Clears the previous round's result. On a symlink remove_all deletes the link and not
        // what it points to.
        fs::remove_all(folder);
        fs::create_directories(partial);
        // The unnamed stream closes at the end of the statement, so the contents are on file
        // before the folder is promoted.
        std::ofstream(partial / "frame_000000.png") << "new";
        std::ofstream(partial / "music.wav") << "new music";
        if (c.earlier) {
            fs::create_directories(folder);
            // The earlier capture has one frame more than the new one: frame_000001.png has no
            // successor to overwrite it and must be removed, while the other two must be replaced.
            for (const char* old : {"frame_000000.png", "frame_000001.png", "music.wav"})
                std::ofstream(folder / old) << "old";
            std::ofstream(folder / "notes.txt") << "mine";
        }
        const fs::path target = dir / "elsewhere";
        if (c.link) {
            fs::create_directories(target);
            std::ofstream(target / "frame_000000.png") << "theirs";
            fs::create_directory_symlink(target, folder);
        }
        std::string error;
        ASSERT_TRUE(promotePartial(partial.string(), folder.string(), error)) << error;
        EXPECT_FALSE(fs::exists(partial));
        // In the link case F must now be a real folder. Writing through the link would also make
        // the frame read "new", but would change the target's file.
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_EQ(readFile(folder / "frame_000000.png"), "new");
        EXPECT_FALSE(fs::exists(folder / "frame_000001.png")) << "an earlier capture's frame stayed";
        EXPECT_EQ(readFile(folder / "music.wav"), "new music");
        if (c.earlier) {
            EXPECT_EQ(readFile(folder / "notes.txt"), "mine");
        }
        if (c.link) {
            EXPECT_EQ(readFile(target / "frame_000000.png"), "theirs");
        }
        // No hidden working folder may stay beside F, whichever of the three cases ran.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".F.capture-"), std::string::npos) << entry.path();
    }
}
