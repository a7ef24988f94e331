// capture_failures_test.cpp -- the real program's captures when things go wrong
//
// Each case runs demo640 in a scratch working directory of its own (the
// show's meshes, and the show's module or one made here), and checks what it
// leaves behind, what it says and how it exits: a capture that cannot start,
// Ctrl-C and SIGTERM during a capture and while the song is measured, a song
// that jumps back for ever, a full disk, and errors with a display present.
#include "tests/e2e/captured_frames.h"
#include "tests/player/test_songs.h"
#include "tests/support/demo_process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using e2e::completePng;
using e2e::framePath;

const std::string program = DEMO_PROGRAM;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | std::uint32_t(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

int countFrames(const fs::path& dir)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += std::regex_match(entry.path().filename().string(), std::regex("frame_[0-9]{6}\\.png"));
    return n;
}

// Sample frames of music that frame count `frames` at `fps` covers: floor(frames * 44100 / fps).
std::uint64_t musicFor(int frames, int fps) { return std::uint64_t(frames) * 44100 / fps; }

// A folder capture is consistent when frames 0..n-1 are there and complete,
// nothing else is, and music.wav's header says as much music as the file
// holds, which is what the n frames last.
void expectConsistentFolder(const fs::path& dir, int fps, int expectedFrames = -1)
{
    const int frames = countFrames(dir);
    for (int k = 0; k < frames; ++k)
        EXPECT_TRUE(completePng(framePath(dir, k))) << "frame " << k << " of " << frames;
    if (expectedFrames >= 0) {
        EXPECT_EQ(frames, expectedFrames);
    }
    const std::string wav = readAll(dir / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header's data size against the file";
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ((wav.size() - 44) / 4, musicFor(frames, fps)) << frames << " frames";
}

// The last state of the progress line: "frame N/T  pos P row R ...".
struct LastProgress {
    int frame = -1, total = -1, position = -1;
};

LastProgress lastProgress(const std::string& err)
{
    LastProgress p;
    const std::regex line("frame ([0-9]+)(/([0-9]+))?  pos ([0-9]+) row");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it) {
        p.frame = std::stoi((*it)[1]);
        p.total = (*it)[3].matched ? std::stoi((*it)[3]) : -1;
        p.position = std::stoi((*it)[4]);
    }
    return p;
}

// Every file of a folder with its size and a hash of its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string bytes = readAll(entry.path());
        files[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    }
    return files;
}

bool onPath(const char* tool)
{
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// One line of ffprobe's answer about a stream of a file.
std::string probe(const fs::path& file, const std::string& stream, const std::string& entries)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams " + stream +
                                " -show_entries stream=" + entries + " -of csv=p=0 'file:" + file.string() +
                                "' 2>/dev/null";
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// Three positions of 32 rows at speed 3 (tempo 125: 882 sample frames a
// tick); the last row of position 2 jumps back to position 1, for ever.
itwriter::Song jumpingSong()
{
    itwriter::Song song = testsongs::basic(3, 32, 3);
    song.patterns[2].cell(31, 5).command = itwriter::Cmd::B;
    song.patterns[2].cell(31, 5).commandValue = 1;
    return song;
}
constexpr std::uint64_t jumpingSongFrames = 3 * 32 * 3 * 882;   // up to where it first repeats

// One pattern of 200 rows at speed 255 and tempo 32: over an hour of music,
// with 32 voices sounding, so that rendering it takes a while (about 12 s).
itwriter::Song hourLongSong()
{
    itwriter::Song song = testsongs::basic(1, 200, 255, 32);
    for (int channel = 0; channel < 32; ++channel) {
        itwriter::Cell& cell = song.patterns[0].cell(0, channel);
        cell.note = static_cast<std::uint8_t>(40 + channel);
        cell.instrument = 1;
    }
    return song;
}

class CaptureFailures : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const fs::path& dir : scratchDirs)
            fs::remove_all(dir);
    }

    // A fresh folder for this test process.
    fs::path scratch(const std::string& name)
    {
        const fs::path dir = fs::temp_directory_path() / ("e2e_capture_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        scratchDirs.push_back(dir);
        return dir;
    }

    // A working directory with the show's meshes and the given module (the show's when none).
    fs::path workDir(const std::string& name, const itwriter::Song* song = nullptr, bool withModule = true)
    {
        const fs::path dir = scratch(name);
        for (const char* mesh : {"heli.obj", "dino.obj"})
            fs::create_symlink(fs::path(DEMO_DATA_DIR) / mesh, dir / mesh);
        if (song)
            song->writeFile((dir / "mz-lu.it").string());
        else if (withModule)
            fs::copy_file(fs::path(DEMO_DATA_DIR) / "mz-lu.it", dir / "mz-lu.it");
        return dir;
    }

    std::vector<fs::path> scratchDirs;
};

}   // namespace

TEST_F(CaptureFailures, ACaptureThatCannotStartLeavesTheEarlierOneAlone)
{
    const fs::path work = workDir("cannot_start");
    const fs::path out = work / "out";
    const DemoLaunch launch{work, {"--capture", out.string(), "--duration", "0.5", "--fps", "10"}};
    ASSERT_EQ(runDemo(program, launch, 120s), 0);
    const auto before = snapshot(out);
    ASSERT_EQ(before.size(), 6u);   // five frames and the music

    std::ofstream(work / "mz-lu.it", std::ios::trunc).close();   // a 0-byte module
    std::string err;
    EXPECT_EQ(runDemo(program, launch, 120s, &err), 1);
    EXPECT_NE(err.find("capture failed"), std::string::npos) << err;
    EXPECT_EQ(snapshot(out), before);
}

TEST_F(CaptureFailures, InterruptedCapturesKeepWhatTheyCapturedAndSaySo)
{
    struct Case {
        const char* output;
        int signal;
        bool toGroup;   // as a terminal sends Ctrl-C: to every process of the foreground group
        int exitCode;
    };
    const Case cases[] = {
        {"frames", SIGINT, true, 130},
        {"frames", SIGTERM, false, 143},
        {"show.mp4", SIGINT, true, 130},
        {"show.mkv", SIGTERM, false, 143},
    };
    const bool haveFfmpeg = onPath("ffmpeg") && onPath("ffprobe");
    const int fps = 20;
    int n = 0;
    for (const Case& c : cases) {
        const bool video = std::string(c.output).find('.') != std::string::npos;
        if (video && !haveFfmpeg)
            continue;
        SCOPED_TRACE(std::string(c.output) + " signal " + std::to_string(c.signal));
        const fs::path work = workDir("interrupted_" + std::to_string(++n));
        const fs::path out = work / c.output;
        DemoProcess demo(program,
                         {work, {"--capture", out.string(), "--fps", std::to_string(fps), "--duration", "120"}});
        ASSERT_TRUE(demo.waitUntil([&] { return lastProgress(demo.errorOutput()).frame >= 10; }, 60s))
            << demo.errorOutput();
        demo.signal(c.signal, c.toGroup);
        EXPECT_EQ(demo.wait(30s), c.exitCode);
        const std::string err = demo.errorOutput();
        EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
        EXPECT_EQ(err.find("written"), std::string::npos) << err;
        const LastProgress last = lastProgress(err);
        EXPECT_GE(last.frame, 10);
        if (!video) {
            expectConsistentFolder(out, fps, last.frame);
            continue;
        }
        ASSERT_TRUE(fs::exists(out)) << err;
        EXPECT_EQ(probe(out, "v:0", "nb_read_frames"), std::to_string(last.frame));
        EXPECT_EQ(probe(out, "a:0", "codec_type"), "audio");
        for (const auto& entry : fs::directory_iterator(work))   // no temporaries left beside it
            EXPECT_EQ(entry.path().filename().string().find(std::string(c.output) + "."), std::string::npos)
                << entry.path();
    }
}

TEST_F(CaptureFailures, CtrlCWhileTheSongIsMeasuredEndsAtOnceAndTouchesNothing)
{
    const itwriter::Song song = hourLongSong();
    const fs::path work = workDir("measuring", &song);
    const fs::path out = work / "out";
    fs::create_directories(out);
    std::ofstream(out / "frame_000000.png") << "an earlier capture";
    std::ofstream(out / "music.wav") << "its music";
    const auto before = snapshot(out);

    DemoProcess demo(program, {work, {"--capture", out.string()}});
    ASSERT_TRUE(demo.waitForError("preparing the music", 60s)) << demo.errorOutput();
    std::this_thread::sleep_for(300ms);   // well into the measuring pass
    const auto sent = std::chrono::steady_clock::now();
    demo.signal(SIGINT, true);
    EXPECT_EQ(demo.wait(30s), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
    const std::string err = demo.errorOutput();
    EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
    EXPECT_NE(err.find("before the first frame"), std::string::npos) << err;
    EXPECT_EQ(snapshot(out), before);
}

TEST_F(CaptureFailures, ACaptureEndsWithTheSongOrWhereItFirstRepeatsAndSaysSoToTheLastFrame)
{
    struct Case {
        const char* name;
        itwriter::Song song;
        std::uint64_t musicFrames;   // up to the song's end or its first repeat
        int lastPosition;
    };
    const Case cases[] = {
        {"jumps back for ever", jumpingSong(), jumpingSongFrames, 2},
        {"ends", testsongs::basic(2, 32, 3), 2 * 32 * 3 * 882, 1},
    };
    const int fps = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = workDir(std::string("song_") + c.name[0], &c.song);
        const fs::path out = work / "out";
        std::string err;
        const int code =
            runDemo(program, {work, {"--capture", out.string(), "--fps", std::to_string(fps)}}, 120s, &err);
        EXPECT_EQ(code, 0) << err;
        if (code != 0)
            continue;
        // The frames cover the music, and no frame comes after it.
        const int expected = static_cast<int>((c.musicFrames * fps + 44099) / 44100);
        expectConsistentFolder(out, fps, expected);
        // The closing progress line: every frame of the total, at the last position played.
        const LastProgress last = lastProgress(err);
        EXPECT_EQ(last.frame, expected) << err;
        EXPECT_EQ(last.total, expected) << err;
        EXPECT_EQ(last.position, c.lastPosition) << err;
    }
}

TEST_F(CaptureFailures, AFullDiskLeavesConsistentPartialFramesAndSaysSo)
{
    // A limit on the size of every file the program writes: at 10 fps the
    // music reaches it first, at 60 fps one of the first frames (about 14 KB each).
    struct Case {
        int fps;
        long long limit;
    };
    for (const Case c : {Case{10, 120 * 1024}, Case{60, 14 * 1024}}) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, limit " + std::to_string(c.limit));
        const fs::path work = workDir("full_" + std::to_string(c.fps));
        const fs::path out = work / "out";
        DemoLaunch launch{work, {"--capture", out.string(), "--fps", std::to_string(c.fps), "--duration", "20"}};
        launch.fileSizeLimit = c.limit;
        std::string err;
        EXPECT_EQ(runDemo(program, launch, 120s, &err), 1);
        EXPECT_NE(err.find("capture failed"), std::string::npos) << err;
        EXPECT_NE(err.find("kept"), std::string::npos) << err;
        expectConsistentFolder(out, c.fps);
    }
}

TEST_F(CaptureFailures, WithADisplayCaptureErrorsGoToStandardErrorNotToABox)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (ctest runs under xvfb-run)";
    const fs::path work = workDir("box_capture", nullptr, false);
    DemoLaunch launch{work, {"--capture", (work / "out").string(), "--duration", "1"}};
    launch.keepDisplay = true;
    std::string err;
    EXPECT_EQ(runDemo(program, launch, 30s, &err), 1);
    EXPECT_NE(err.find("MikIT Error:"), std::string::npos) << err;
    EXPECT_NE(err.find("capture failed"), std::string::npos) << err;
}

TEST_F(CaptureFailures, SigtermEndsTheRealTimeShowWhileABoxIsOpen)
{
    if (!std::getenv("DISPLAY") || !onPath("xwininfo"))
        GTEST_SKIP() << "needs a display and xwininfo";
    auto boxShown = [] {
        std::string tree;
        if (std::FILE* p = popen("xwininfo -root -tree 2>/dev/null", "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p))
                tree += buffer;
            pclose(p);
        }
        return tree.find("\"MikIT Error:\"") != std::string::npos;
    };
    ASSERT_FALSE(boxShown()) << "a box from elsewhere is open";
    const fs::path work = workDir("box_show", nullptr, false);
    DemoLaunch launch{work, {"--windowed"}};
    launch.keepDisplay = true;
    DemoProcess demo(program, launch);
    if (!demo.waitUntil(boxShown, 20s))
        GTEST_SKIP() << "no message box could be shown (fonts missing?): " << demo.errorOutput();
    const auto sent = std::chrono::steady_clock::now();
    demo.signal(SIGTERM, false);
    EXPECT_NE(demo.wait(5s), -1) << "still running 5 s after SIGTERM";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(boxShown()) << "the box outlived the program";
}
