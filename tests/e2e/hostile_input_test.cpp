// SPDX-License-Identifier: MIT
// hostile_input_test.cpp -- the real program given data files that block, never end or hold nothing, and no display
#include "data/show_contract.h"
#include "harness/demo_process.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>   // mkfifo, chmod
#include <unistd.h>     // getuid

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Runs the demo program in a temporary folder and judges it by exit code and standard error. The
// tests start from good copies of the show's files, then spoil one thing: a data file, its
// permissions or the display. The fixture's run() launches the program with a time limit and
// returns an Outcome. Runs within a test share the folder, so what one run leaves behind must be
// cleared or replaced before the next.
struct Outcome {
    int exitCode = -1;    // -1: still running after the timeout (a hang), then killed
    std::string errors;   // standard error
};

class HostileInput : public testing::Test {
protected:
    // Clears each name first because copy_file fails on an existing target, and the last case may
    // have left a pipe, a symlink or a directory there. remove_all deletes a symlink itself, not
    // what it points to.
    void fillWithShowFiles() const
    {
        for (const char* name : {show::moduleFile, show::helicopterFile, show::dinosaurFile}) {
            fs::remove_all(folder / name);
            fs::copy_file(fs::path(DEMO_DATA_DIR) / name, folder / name);
        }
    }
    // demo640 in the folder: a capture of one frame unless other arguments are given.
    Outcome run(DemoLaunch launch, const std::string& program = DEMO_PROGRAM) const
    {
        launch.workDir = folder;
        // Callers that pass their own arguments get no capture options added, so the setpriv runs
        // must spell them out. One second at 1 fps makes a single frame.
        if (launch.arguments.empty())
            launch.arguments = {"--capture", (folder / "frames").string(), "--fps", "1", "--duration", "1"};
        Outcome outcome;
        outcome.exitCode = runDemo(program, launch, 60s, &outcome.errors);
        return outcome;
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // is read from temp.
    const TempFolder temp{"hostile_input_"};
    const fs::path folder = temp.path();
};

// The temporary stream is closed at the end of its statement, so the head is on file before
// resize_file extends it. The added part reads as zeros and, where the file system supports holes,
// takes no disk space.
void sparseFile(const fs::path& path, const std::string& head, std::uintmax_t size)
{
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, size);
}

// Returns the first 192 bytes of the real module, enough for the loader to recognise the type, so
// that the oversized case fails on size and not as an unknown module. Bytes that could not be read
// stay zero.
std::string moduleHead()
{
    std::ifstream in(fs::path(DEMO_DATA_DIR) / show::moduleFile, std::ios::binary);
    std::string head(0xC0, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return head;
}

// Each file stands in for one of the show's files: the run never hangs, and
// says in one line what the show lacks and why.
TEST_F(HostileInput, FilesThatBlockNeverEndOrHoldNothingAreNamed)
{
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    const auto fifo = [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
    const auto zero = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
    // The operand is widened before the shift, since 3 << 30 (3,221,225,472) does not fit a 32-bit
    // int.
    const std::uintmax_t threeGigabytes = std::uintmax_t{3} << 30;
    struct Case {
        const char* name;   // the file replaced
        std::function<void(const fs::path&)> make;
        std::vector<std::string> lines;   // on stderr
        int exitCode;                     // without music the capture fails
    };
    const std::string notFound = " was not found in ";
    // A missing module fails the capture with 1, while a missing mesh only costs its object and
    // exits with 0. Where two fragments are listed, the folder list printed between them is left
    // unchecked.
    const Case cases[] = {
        {show::moduleFile, fifo, {"no music: \"mz-lu.it\"" + notFound, "mz-lu.it\" is not a regular file\n"}, 1},
        {show::moduleFile, zero, {"no music: \"mz-lu.it\"" + notFound, "mz-lu.it\" is not a regular file\n"}, 1},
        {show::moduleFile,
         [](const fs::path& p) { fs::create_directory(p); },
         {"no music: \"mz-lu.it\"" + notFound, "mz-lu.it\" is a directory\n"},
         1},
        {show::moduleFile,
         [&](const fs::path& p) { sparseFile(p, "", threeGigabytes); },
         {"no music: \"mz-lu.it\" did not load: Unknown module type\n"},
         1},
        {show::moduleFile,
         [&](const fs::path& p) { sparseFile(p, moduleHead(), threeGigabytes); },
         {"no music: \"mz-lu.it\" did not load: Module too large, the player reads at most 128 MiB\n"},
         1},
        {show::helicopterFile,
         fifo,
         {"no helicopter: \"heli.obj\"" + notFound, "heli.obj\" is not a regular file\n"},
         0},
        {show::helicopterFile,
         zero,
         {"no helicopter: \"heli.obj\"" + notFound, "heli.obj\" is not a regular file\n"},
         0},
        {show::helicopterFile,
         [](const fs::path& p) { std::ofstream{p}; },
         {"no helicopter: \"heli.obj\" holds no triangles (0 vertices)\n"},
         0},
        {show::dinosaurFile,
         [](const fs::path& p) { std::ofstream(p) << std::string(5000, '\0'); },
         {"no dinosaur: \"dino.obj\" holds no triangles (0 vertices)\n"},
         0},
        {show::dinosaurFile,
         [](const fs::path& p) { std::ofstream(p) << "v 0 0 0\nv 1 1 1\n"; },
         {"no dinosaur: \"dino.obj\" holds no triangles (2 vertices)\n"},
         0},
    };
    for (const Case& c : cases) {
        fillWithShowFiles();
        // The good copy has to go first: mkfifo and create_symlink fail when the name already
        // exists.
        fs::remove(folder / c.name);
        c.make(folder / c.name);
        const Outcome outcome = run({});
        SCOPED_TRACE(testing::Message() << c.lines.front() << "\nstderr:\n" << outcome.errors);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        // Each search starts where the previous fragment was found, so the reason must come after
        // the name it explains.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            at = outcome.errors.find(line, at);
            EXPECT_NE(at, std::string::npos) << "missing: " << line;
            if (at == std::string::npos)
                break;
        }
    }
}

// A module the program may not read gives the system's reason. Run as
// nobody (root reads every file).
TEST_F(HostileInput, AnUnreadableModuleGivesTheSystemsReason)
{
    if (getuid() != 0 || !onPath("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", DEMO_PROGRAM};
    // Tries --help as user 65534 first, to tell a build tree that user cannot enter from a real
    // failure of the test.
    DemoLaunch probe{folder, asNobody};
    probe.arguments.push_back("--help");
    if (run(probe, "setpriv").exitCode != 0)
        GTEST_SKIP() << "the build tree is closed to other users";
    fillWithShowFiles();
    // The other user must be able to enter the folder and create frames in it; only the module is
    // then closed. This has to follow the fill, which replaces the files.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / show::moduleFile, fs::perms::none);
    DemoLaunch launch{folder, asNobody};
    for (const char* a : {"--capture", "frames", "--fps", "1", "--duration", "1"})
        launch.arguments.push_back(a);
    const Outcome outcome = run(launch, "setpriv");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.errors.find("no music: \"mz-lu.it\" did not load: Can't open file: Permission denied\n"),
              std::string::npos)
        << outcome.errors;
}

// A display number no X server listens on.
std::string unusedDisplay()
{
    // Checks both the socket and the lock file, so a leftover lock also rules a number out. With
    // neither present for 937 the result is ":937".
    for (int n = 937;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

// The show in real time without a display it can open ends at once with
// that reason; it never plays on unseen. A capture still renders offscreen.
TEST_F(HostileInput, WithoutADisplayTheShowSaysSoAndACaptureRendersOffscreen)
{
    fillWithShowFiles();
    struct Case {
        std::vector<std::string> environment;
        std::string line;
    };
    const std::string display = unusedDisplay();
    const Case cases[] = {
        {{"DISPLAY=" + display}, "video: no display could be opened (DISPLAY=" + display + ")"},
        {{}, "video: no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DemoLaunch show{folder, {"--windowed"}, false, 0, c.environment};
        // SDL's dummy driver keeps the run independent of a sound device.
        show.environment.push_back("SDL_AUDIODRIVER=dummy");
        const Outcome outcome = run(show);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.errors.find(c.line), std::string::npos) << outcome.errors;

        // The empty argument list makes run() supply the one-frame capture, under the same display
        // settings as the show above.
        const Outcome capture = run({folder, {}, false, 0, c.environment});
        EXPECT_EQ(capture.exitCode, 0) << capture.errors;
        EXPECT_TRUE(fs::exists(folder / "frames" / "frame_000000.png"));
        // Otherwise the next case would find this case's frame and pass without drawing one.
        fs::remove_all(folder / "frames");
    }
}

}   // namespace
