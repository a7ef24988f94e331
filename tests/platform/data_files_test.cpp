// SPDX-License-Identifier: MIT
// data_files_test.cpp -- the data file search: working directory, installed share folder, executable's folder, build tree
#include "platform/data_files.h"

#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>   // mkfifo

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::DataFileSearch;
using platform::findDataFile;

namespace {

// A working directory of its own, plus the two folders beside this test
// program that an installation would use, named after it, and the build
// tree's data folder beside its folder; what the tests put there is removed
// afterwards.
class DataFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The scratch folder's name doubles as the share folder's name and the stem of the file
        // name, so what a case leaves for a moment in the shared executable and data folders is
        // told apart from other cases' files.
        const std::string unique = work.filename().string();
        exeFolder = platform::executableFolder();
        ASSERT_FALSE(exeFolder.empty());
        shareName = unique;
        // Normalising is purely textual: a folder /x/bin gives /x/share/<name> instead of
        // /x/bin/../share/<name>. The tests compare these paths as strings, so the spelling has to
        // match the one the search reports.
        share = (fs::path(exeFolder) / ".." / "share" / shareName).lexically_normal();
        fs::create_directories(share);
        buildData = (fs::path(exeFolder) / ".." / "data").lexically_normal();
        fs::create_directories(buildData);
        // Read before the switch to the work folder; TearDown needs it to go back.
        previous = fs::current_path();
        fs::current_path(work);
        name = unique + ".dat";
    }
    void TearDown() override
    {
        // Comes first because the scratch member is destroyed after TearDown, and the process must
        // not still be standing in its folder then.
        fs::current_path(previous);
        fs::remove_all(share);   // share/ itself stays: parallel cases may be using it
        // Only the one file goes here and in the data folder, since both hold things that are not
        // the test's. Removing a file that was never put there is no error.
        fs::remove(fs::path(exeFolder) / name);
        fs::remove(buildData / name);
    }
    // The temporary stream closes at the end of the statement, so the byte is on file before any
    // search starts.
    void put(const fs::path& folder) const { std::ofstream(folder / name) << "x"; }

    std::string exeFolder, shareName, name;
    // Must stay declared above work, which is initialised from it.
    TempFolder scratch{"data-files-test-"};
    fs::path work = scratch.path();
    fs::path share, buildData, previous;
};

TEST_F(DataFiles, FirstFolderThatHoldsTheFileWins)
{
    struct Case {
        bool inWork, inShare, inExe, inBuildData;
        std::string expected;   // "" : not found
    };
    // Each row empties the folder that won the row before, so the next one in the order has to
    // win. A hit in the working directory is reported as the bare name, not as an absolute path.
    const std::vector<Case> cases = {
        {true, true, true, true, name},
        {false, true, true, true, (share / name).string()},
        {false, false, true, true, (fs::path(exeFolder) / name).string()},
        {false, false, false, true, (buildData / name).string()},
        {false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        // Clears what the previous row put down, or an earlier folder would go on winning.
        for (const fs::path& folder : {work, share, fs::path(exeFolder), buildData})
            fs::remove(folder / name);
        if (c.inWork)
            put(work);
        if (c.inShare)
            put(share);
        if (c.inExe)
            put(exeFolder);
        if (c.inBuildData)
            put(buildData);
        const DataFileSearch found = findDataFile(name, shareName);
        SCOPED_TRACE(testing::Message() << c.inWork << c.inShare << c.inExe << c.inBuildData);
        EXPECT_EQ(found.found, !c.expected.empty());
        // A failed search also gives back the bare name, so the first and last rows differ only in
        // the found flag.
        EXPECT_EQ(found.path, c.expected.empty() ? name : c.expected);
    }
    // Nowhere: every folder is named, in the order searched.
    const std::vector<std::string> folders = {fs::current_path().string(), share.string(), exeFolder,
                                              buildData.string()};
    // The working directory is read back from the system, which may spell it differently from work
    // where a symbolic link is on the way.
    EXPECT_EQ(findDataFile(name, shareName).folders, folders);
    // With an empty share name the share folder drops out of the list, leaving entries 0, 2 and 3.
    EXPECT_EQ(findDataFile(name, "").folders, (std::vector<std::string>{folders[0], folders[2], folders[3]}));
}

TEST_F(DataFiles, FolderOfTheSameNameIsPassedOver)
{
    // A search that only asked whether the name exists would stop at this folder and never reach
    // the share copy.
    fs::create_directory(work / name);
    put(share);
    const DataFileSearch found = findDataFile(name, shareName);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, (share / name).string());
}

// Whatever stands in the working directory under the name and is no file is
// passed over, and named for the message when the file is nowhere else.
TEST_F(DataFiles, WhatIsNoFileIsPassedOverAndNamed)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        // Starts with the quote that closes the path, so the full text reads "<path>" is a
        // directory. Empty means that nothing is noted: a dangling link counts as absent.
        std::string note;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "\" is a directory"},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "\" is not a regular file"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "\" is not a regular file"},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so /dev/zero is untouched.
        fs::remove_all(work / name);
        c.make(work / name);
        const DataFileSearch search = findDataFile(name, shareName);
        EXPECT_FALSE(search.found);
        EXPECT_EQ(search.passedOver, c.note.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"\"" + (work / name).string() + c.note});
    }
}

// Only a regular file opens; anything else is refused at once with what it is, unread.
TEST_F(DataFiles, OnlyARegularFileOpens)
{
    std::ofstream(work / "file") << "12345";
    fs::create_directory(work / "folder");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", work / "zero");
    fs::create_symlink(work / "file", work / "link");
    const std::string notRegular = "it is not a regular file (a FIFO, a device or a socket)";
    struct Case {
        const char* path;
        std::string why;   // empty: opens
    };
    const Case cases[] = {
        {"file", ""},
        {"link", ""},
        {"folder", "it is a directory"},
        {"fifo", notRegular},
        {"zero", notRegular},
        {"missing", "No such file or directory"},
        {"file/below", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts non-empty to show that a successful open clears the message.
        std::string why = "stale";
        std::uint64_t size = 0;
        const platform::FileHandle file = platform::openDataFile((work / c.path).string(), why, &size);
        EXPECT_EQ(static_cast<bool>(file), c.why.empty());
        EXPECT_EQ(why, c.why);
        // The check without a handle has to give the same wording as the open.
        EXPECT_EQ(platform::dataFileProblem((work / c.path).string()), c.why);
        if (file) {
            EXPECT_EQ(size, 5u);
            char bytes[8];
            // The buffer is larger than the file, so the read must end at the end of the file with
            // the short count 5.
            EXPECT_EQ(platform::readFully(file.get(), bytes, sizeof bytes), 5);
        }
    }
}

TEST_F(DataFiles, StartedFromItsOwnFolderSearchesItOnce)
{
    fs::current_path(exeFolder);
    const DataFileSearch found = findDataFile(name, shareName);
    EXPECT_FALSE(found.found);
    // The shared folder keeps its first place as the working directory and is left out of its
    // usual place after share.
    EXPECT_EQ(found.folders, (std::vector<std::string>{exeFolder, share.string(), buildData.string()}));
}

TEST(DataFileFolders, JoinedForAMessage)
{
    EXPECT_EQ(platform::listFolders({}), "");
    EXPECT_EQ(platform::listFolders({"/a"}), "/a");
    EXPECT_EQ(platform::listFolders({"/a", "/b"}), "/a or /b");
    EXPECT_EQ(platform::listFolders({"/a", "/b", "/c"}), "/a, /b or /c");
}

}   // namespace

#include "platform/printable.h"

namespace {

TEST(Printable, ControlCharactersAreWrittenOut)
{
    // The explicit length 5 keeps the NUL and the x after it; built from the bare literal, the
    // string would end at "nul".
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain/name with spaces.mp4", "plain/name with spaces.mp4"},
        {"a\nb", "a\\nb"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0x", 5) + "\x1b[2J" + "\x7f", "nul\\x00x\\x1b[2J\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},   // UTF-8 stays as it is
    };
    // Labelled with the expected text, because the raw input would send its control characters to
    // the terminal.
    for (const auto& c : cases)
        EXPECT_EQ(platform::printable(c.in), c.out) << c.out;
}

}   // namespace
