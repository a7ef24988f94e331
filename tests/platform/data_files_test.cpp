// data_files_test.cpp -- the data file search: working directory, installed share folder, executable's folder
#include "platform/data_files.h"

#include <gtest/gtest.h>

#include <unistd.h>   // getpid

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::DataFileSearch;
using platform::findDataFile;

namespace {

// A working directory of its own, plus the two folders beside this test
// program that an installation would use; all removed afterwards.
class DataFiles : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string unique = "data-files-test-" + std::to_string(getpid());
        exeFolder = platform::executableFolder();
        ASSERT_FALSE(exeFolder.empty());
        shareName = unique;
        share = (fs::path(exeFolder) / ".." / "share" / shareName).lexically_normal();
        work = fs::temp_directory_path() / unique;
        fs::create_directories(share);
        fs::create_directories(work);
        previous = fs::current_path();
        fs::current_path(work);
        name = unique + ".dat";
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(work);
        fs::remove_all(share);   // share/ itself stays: parallel cases may be using it
        fs::remove(fs::path(exeFolder) / name);
    }
    void put(const fs::path& folder) const { std::ofstream(folder / name) << "x"; }

    std::string exeFolder, shareName, name;
    fs::path share, work, previous;
};

TEST_F(DataFiles, FirstFolderThatHoldsTheFileWins)
{
    struct Case {
        bool inWork, inShare, inExe;
        std::string expected;   // "" : not found
    };
    const std::vector<Case> cases = {
        {true, true, true, name},
        {false, true, true, (share / name).string()},
        {false, false, true, (fs::path(exeFolder) / name).string()},
        {false, false, false, ""},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : {work, share, fs::path(exeFolder)})
            fs::remove(folder / name);
        if (c.inWork)
            put(work);
        if (c.inShare)
            put(share);
        if (c.inExe)
            put(exeFolder);
        const DataFileSearch found = findDataFile(name, shareName);
        SCOPED_TRACE(testing::Message() << c.inWork << c.inShare << c.inExe);
        EXPECT_EQ(found.found, !c.expected.empty());
        EXPECT_EQ(found.path, c.expected.empty() ? name : c.expected);
    }
    // Nowhere: every folder is named, in the order searched.
    const std::vector<std::string> folders = {fs::current_path().string(), share.string(), exeFolder};
    EXPECT_EQ(findDataFile(name, shareName).folders, folders);
    EXPECT_EQ(findDataFile(name, "").folders, (std::vector<std::string>{folders[0], folders[2]}));
}

TEST_F(DataFiles, FolderOfTheSameNameIsPassedOver)
{
    fs::create_directory(work / name);
    put(share);
    const DataFileSearch found = findDataFile(name, shareName);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, (share / name).string());
}

TEST_F(DataFiles, StartedFromItsOwnFolderSearchesItOnce)
{
    fs::current_path(exeFolder);
    const DataFileSearch found = findDataFile(name, shareName);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.folders, (std::vector<std::string>{exeFolder, share.string()}));
}

TEST(DataFileFolders, JoinedForAMessage)
{
    EXPECT_EQ(platform::listFolders({}), "");
    EXPECT_EQ(platform::listFolders({"/a"}), "/a");
    EXPECT_EQ(platform::listFolders({"/a", "/b"}), "/a or /b");
    EXPECT_EQ(platform::listFolders({"/a", "/b", "/c"}), "/a, /b or /c");
}

}   // namespace
