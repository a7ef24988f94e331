// SPDX-License-Identifier: MIT
// missing_pieces_test.cpp -- the real program started without its data or fonts names each missing piece on stderr
#include "data/show_contract.h"
#include "harness/demo_process.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string errors;   // what the program wrote on stderr
};

// Runs demo640 headless in `folder` for one captured second; `fontConfig`,
// when given, replaces the system's fontconfig file.
Outcome runIn(const fs::path& folder, const std::string& fontConfig = "")
{
    DemoLaunch launch{folder, {"--capture", "frames", "--fps", "1", "--duration", "1"}};
    if (!fontConfig.empty())
        launch.environment.push_back("FONTCONFIG_FILE=" + fontConfig);
    Outcome outcome;
    // The limit only ends a run that would never end: a loaded machine with
    // two cores may take a minute and more for this one second.
    outcome.exitCode = runDemo(DEMO_PROGRAM, launch, std::chrono::minutes(5), &outcome.errors);
    return outcome;
}

class MissingPieces : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& content) const
    {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    void copyShowFile(const std::string& name) const { fs::copy_file(fs::path(DEMO_DATA_DIR) / name, folder / name); }

    const TempFolder temp{"missing_pieces_"};
    const fs::path folder = temp.path();
};

// The program's build folder holds none of the data: the search ends empty-handed.
TEST_F(MissingPieces, FilesNowhereNameTheFoldersSearched)
{
    const Outcome run = runIn(folder);
    const std::string programFolder = fs::path(DEMO_PROGRAM).parent_path().string();
    const std::string searched = " was not found in " + folder.string() + ", " +
                                 (fs::path(programFolder) / ".." / "share").lexically_normal().string() + "/" +
                                 DEMO_SHARE_FOLDER + ", " + programFolder + " or " +
                                 (fs::path(programFolder) / ".." / "data").lexically_normal().string() + "\n";
    for (const std::string& line :
         {"demo640: no music: \"mz-lu.it\"" + searched, "demo640: no helicopter: \"heli.obj\"" + searched,
          "demo640: no dinosaur: \"dino.obj\"" + searched})
        EXPECT_NE(run.errors.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.errors;
    // The message box text still goes out as before (to stderr without a display).
    EXPECT_NE(run.errors.find("Can't open file"), std::string::npos) << run.errors;
}

// The build's own program, started from any folder, finds the data the build
// made; a relative capture path is that folder's, named whole.
TEST_F(MissingPieces, TheBuildsProgramFindsItsDataFromAnyFolder)
{
    DemoLaunch launch{folder, {"--capture", "frames", "--duration", "0.5", "--fps", "4", "--jobs", "1"}};
    std::string err;
    EXPECT_EQ(runDemo(DEMO_BUILT_PROGRAM, launch, std::chrono::minutes(5), &err), 0) << err;
    EXPECT_EQ(err.find("no music"), std::string::npos) << err;
    EXPECT_EQ(err.find("no helicopter"), std::string::npos) << err;
    EXPECT_NE(err.find("frames written to " + (folder / "frames").string() + "\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(folder / "frames" / "frame_000001.png"));
}

TEST_F(MissingPieces, BrokenFilesGiveTheLoadersReasons)
{
    write(show::moduleFile, "not a module");
    write(show::helicopterFile, "v 0 0\n");
    copyShowFile(show::dinosaurFile);
    const Outcome run = runIn(folder);
    for (const std::string line : {"demo640: no music: \"mz-lu.it\" did not load: Unknown module type\n",
                                   "demo640: no helicopter: \"heli.obj\" did not load: error parsing vertex #0\n"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.errors;
    EXPECT_EQ(run.errors.find("dinosaur"), std::string::npos) << run.errors;
}

TEST_F(MissingPieces, FontFamiliesWithoutAFaceAreNamedAndTheRestPlays)
{
    for (const char* name : {show::moduleFile, show::helicopterFile, show::dinosaurFile})
        copyShowFile(name);
    // A fontconfig that knows no font at all.
    fs::create_directory(folder / "fonts");
    write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (folder / "fonts").string() +
                            "</dir><cachedir>" + (folder / "fonts").string() + "</cachedir></fontconfig>\n");
    const Outcome run = runIn(folder, (folder / "fonts.conf").string());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string line : {"demo640: no titles or credits: the font family \"Impact\" resolved to no face\n",
                                   "demo640: the font family \"Wingdings\" resolved to no face\n"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.errors;
    EXPECT_TRUE(fs::exists(folder / "frames" / "frame_000000.png"));
}

TEST_F(MissingPieces, CompleteDataInTheWorkingDirectoryGivesNoLine)
{
    for (const char* name : {show::moduleFile, show::helicopterFile, show::dinosaurFile})
        copyShowFile(name);
    const Outcome run = runIn(folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("demo640:"), std::string::npos) << run.errors;
}

}   // namespace
