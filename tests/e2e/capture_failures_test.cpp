// SPDX-License-Identifier: MIT
// capture_failures_test.cpp -- the real program's captures when things go wrong
//
// Each case runs demo640 in a scratch working directory of its own (the
// show's meshes, and the show's module or one made here), and checks what it
// leaves behind, what it says and how it exits: a capture that cannot start,
// Ctrl-C, SIGTERM, SIGHUP and SIGKILL during a capture and while the song is
// measured, an encoder that stops reading, links and FIFOs planted at the
// output names, standard error closed or into a pipe that closes, a song
// that jumps back for ever, a full disk, and errors with a display present.
#include "data/show_contract.h"
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "harness/test_songs.h"
#include "tests/e2e/captured_frames.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/stat.h>   // mkfifo
#include <thread>
#include <unistd.h>   // getpid

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using e2e::completePng;
using e2e::framePath;

const std::string program = DEMO_PROGRAM;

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
    const std::string wav = readFile(dir / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header's data size against the file";
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ((wav.size() - 44) / 4, musicFor(frames, fps)) << frames << " frames";
}

// The last state of the progress line: "frame N/T  pos P row R ..." (a
// capture in several processes names no position until its closing line).
struct LastProgress {
    int frame = -1, total = -1, position = -1;
};

LastProgress lastProgress(const std::string& err)
{
    LastProgress p;
    const std::regex line("frame ([0-9]+)(/([0-9]+))?(  pos ([0-9]+) row)? ");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it) {
        p.frame = std::stoi((*it)[1]);
        p.total = (*it)[3].matched ? std::stoi((*it)[3]) : -1;
        p.position = (*it)[5].matched ? std::stoi((*it)[5]) : -1;
    }
    return p;
}

// Every file of a folder with its size and a hash of its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string bytes = readFile(entry.path());
        files[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    }
    return files;
}

// One line of ffprobe's answer about a stream of a file.
std::string probe(const fs::path& file, const std::string& stream, const std::string& entries)
{
    std::string out =
        programOutput("ffprobe", {"-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                                  "stream=" + entries, "-of", "csv=p=0", "file:" + file.string()});
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// The X server's window tree (xwininfo): a box's title shows there.
std::string windowTree(const std::string& display)
{
    return programOutput("xwininfo", {"-display", display, "-root", "-tree"});
}

// An X server of the test's own (Xvfb), so that the boxes it looks for are
// its program's and not those of tests running beside it on the shared one.
class PrivateDisplay {
public:
    // The server picks a free display number itself and prints it once it
    // takes connections (-displayfd): no number is guessed, so two suites
    // on one machine, or a server still ending, never share one. A loaded
    // machine may take some seconds to start it.
    PrivateDisplay()
        : server("Xvfb", [] {
              DemoLaunch launch{fs::temp_directory_path(),
                                {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}};
              launch.keepOutput = true;
              return launch;
          }())
    {
        for (int i = 0; i < 300 && number < 0 && server.running(); ++i) {
            const std::string said = server.output();
            if (said.find('\n') != std::string::npos)
                number = std::atoi(said.c_str());
            else
                std::this_thread::sleep_for(100ms);
        }
    }
    bool ready() { return number >= 0 && server.running(); }
    std::string name() const { return ":" + std::to_string(number); }
    void kill()   // the X server dies: every client's connection is lost
    {
        server.signal(SIGKILL, false);
        server.wait(10s);
    }

private:
    int number = -1;
    DemoProcess server;
};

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
    // A fresh folder, removed with the test.
    fs::path scratch(const std::string& name)
    {
        return scratchDirs.emplace_back(std::make_unique<TempFolder>("e2e_capture_" + name + "_"))->path();
    }

    // A working directory with the show's meshes and the given module (the show's when none).
    fs::path workDir(const std::string& name, const itwriter::Song* song = nullptr, bool withModule = true)
    {
        const fs::path dir = scratch(name);
        for (const char* mesh : {show::helicopterFile, show::dinosaurFile})
            fs::create_symlink(fs::path(DEMO_DATA_DIR) / mesh, dir / mesh);
        if (song)
            song->writeFile((dir / show::moduleFile).string());
        else if (withModule)
            fs::copy_file(fs::path(DEMO_DATA_DIR) / show::moduleFile, dir / show::moduleFile);
        return dir;
    }

    std::vector<std::unique_ptr<TempFolder>> scratchDirs;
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

    std::ofstream(work / show::moduleFile, std::ios::trunc).close();   // a 0-byte module
    std::string err;
    EXPECT_EQ(runDemo(program, launch, 120s, &err), 1);
    EXPECT_NE(err.find("capture failed"), std::string::npos) << err;
    EXPECT_EQ(snapshot(out), before);
}

TEST_F(CaptureFailures, InterruptedCapturesKeepWhatTheyCapturedAndSaySo)
{
    // A closed terminal (SIGHUP) ends a capture as SIGTERM does. The partial
    // capture goes beside the path (NAME.partial, STEM.partial.EXT), never
    // over a complete capture there.
    struct Case {
        const char* output;
        int signal;
        bool toGroup;   // as a terminal sends Ctrl-C: to every process of the foreground group
        int exitCode;
        const char* partial;   // where an interrupted video goes
    };
    const Case cases[] = {
        {"frames", SIGINT, true, 130, ""},
        {"frames", SIGTERM, false, 143, ""},
        {"frames", SIGHUP, false, 129, ""},
        {"show.mp4", SIGINT, true, 130, "show.partial.mp4"},
        {"show.mkv", SIGTERM, false, 143, "show.partial.mkv"},
        {"show.mp4", SIGHUP, true, 129, "show.partial.mp4"},
    };
    const bool haveFfmpeg = onPath("ffmpeg") && onPath("ffprobe");
    const int fps = 20;
    int n = 0;
    for (const Case& c : cases) {
        const bool video = *c.partial != '\0';
        if (video && !haveFfmpeg)
            continue;
        SCOPED_TRACE(std::string(c.output) + " signal " + std::to_string(c.signal));
        const fs::path work = workDir("interrupted_" + std::to_string(++n));
        const fs::path out = work / c.output;
        if (video) {
            std::ofstream(out) << "an earlier complete video";
        } else {
            fs::create_directories(out);
            std::ofstream(out / "frame_000000.png") << "an earlier complete capture";
            std::ofstream(out / "music.wav") << "its music";
        }
        const std::map<std::string, std::string> earlier = video ? std::map<std::string, std::string>() : snapshot(out);
        DemoProcess demo(program,
                         {work, {"--capture", out.string(), "--fps", std::to_string(fps), "--duration", "120"}});
        ASSERT_TRUE(demo.waitUntil([&] { return lastProgress(demo.errorOutput()).frame >= 10; }, 60s))
            << demo.errorOutput();
        demo.signal(c.signal, c.toGroup);
        EXPECT_EQ(demo.wait(30s), c.exitCode) << demo.errorOutput();
        const std::string err = demo.errorOutput();
        EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
        EXPECT_EQ(err.find("written"), std::string::npos) << err;
        const LastProgress last = lastProgress(err);
        EXPECT_GE(last.frame, 10);
        if (!video) {
            EXPECT_EQ(snapshot(out), earlier);
            EXPECT_NE(err.find("are in " + out.string() + ".partial"), std::string::npos) << err;
            expectConsistentFolder(out.string() + ".partial", fps, last.frame);
            continue;
        }
        EXPECT_EQ(readFile(out), "an earlier complete video");
        const fs::path partial = work / c.partial;
        EXPECT_NE(err.find(partial.string()), std::string::npos) << err;
        ASSERT_TRUE(fs::exists(partial)) << err;
        EXPECT_EQ(probe(partial, "v:0", "nb_read_frames"), std::to_string(last.frame));
        EXPECT_EQ(probe(partial, "a:0", "codec_type"), "audio");
        for (const auto& entry : fs::directory_iterator(work)) {   // no temporaries left beside them
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == c.output || name == c.partial || name.find("show") == std::string::npos) << name;
        }
    }
}

TEST_F(CaptureFailures, SigkillLeavesCompleteFramesAndAWavWhoseHeaderIsTrue)
{
    const fs::path work = workDir("killed");
    const fs::path out = work / "frames", partial = work / "frames.partial";
    const int fps = 20;
    DemoProcess demo(program, {work, {"--capture", out.string(), "--fps", std::to_string(fps), "--duration", "120"}});
    // Frames on disk, not only handed to the PNG writers.
    ASSERT_TRUE(demo.waitUntil([&] { return fs::is_directory(partial) && countFrames(partial) >= 5; }, 60s))
        << demo.errorOutput();
    // Everything dies in the same instant, as in a power cut: the program
    // and the workers of a parallel capture (which would otherwise notice
    // and end on their own, still writing as the files are read). All are
    // stopped first, so that none sees another die; the program before its
    // workers are listed, so that it starts none after the list (a split),
    // which would live on holding the output's lock.
    const auto state = [](pid_t p) {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    };
    kill(demo.pid(), SIGSTOP);   // sent is not yet stopped: it is waited for
    for (int tries = 0; tries < 500 && state(demo.pid()) != 'T'; ++tries)
        std::this_thread::sleep_for(10ms);
    std::vector<pid_t> all = childrenOf(demo.pid());
    all.push_back(demo.pid());
    for (const pid_t p : all)
        kill(p, SIGSTOP);
    for (const pid_t p : all)
        kill(p, SIGKILL);
    EXPECT_EQ(demo.wait(30s), 128 + SIGKILL);
    // A killed worker lets its descriptors go (the output's lock among them)
    // only once it has given back its memory, which a busy machine may take
    // a while over: gone or a zombie, it holds nothing.
    const auto ended = [&](pid_t p) { return state(p) == '?' || state(p) == 'Z'; };
    for (const pid_t p : all) {
        for (int tries = 0; tries < 3000 && !ended(p); ++tries)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(ended(p)) << "process " << p << " outlived its SIGKILL by 30 s";
    }
    // Every name frame_NNNNNN.png holds a whole picture (a frame cut short
    // has only its temporary name); the WAV's header counts the music it holds.
    const int frames = countFrames(partial);
    EXPECT_GE(frames, 5);
    EXPECT_FALSE(fs::exists(out));
    for (const auto& entry : fs::directory_iterator(partial)) {
        if (std::regex_match(entry.path().filename().string(), std::regex("frame_[0-9]{6}\\.png"))) {
            EXPECT_TRUE(completePng(entry.path())) << entry.path();
        }
    }
    const std::string wav = readFile(partial / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    const std::uint32_t data = le32(wav, 40);
    EXPECT_LE(data, wav.size() - 44);
    EXPECT_EQ(le32(wav, 4), 36 + data);
    EXPECT_GE(data / 4, musicFor(frames, fps)) << "the music of every frame kept";
    // The next capture into the folder removes the temporaries of the killed
    // one, in its folder and beside it (its workers' private folder, its lock).
    // On a busy machine the lock can still be held for a moment after all
    // of the above have ended (seen in about one run in ten on 4 busy cores,
    // its holder gone within 0.1 s): the next capture is then refused as it
    // should be, and tried again.
    std::string next;
    int code = 1;
    for (int tries = 0; tries < 50; ++tries) {
        next.clear();
        code = runDemo(program, {work, {"--capture", out.string(), "--fps", "10", "--duration", "0.3"}}, 120s, &next);
        if (code == 0 || next.find("another capture is writing") == std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(code, 0) << next;
    expectConsistentFolder(out, 10, 3);
    EXPECT_FALSE(fs::exists(partial));
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_NE(entry.path().filename().string().rfind(".frames.", 0), 0u) << entry.path();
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

    // Into the earlier capture's folder, and into one that does not exist yet
    // (made only for the first frame: it must not appear).
    const fs::path fresh = work / "fresh" / "frames";
    for (const fs::path& target : {out, fresh}) {
        SCOPED_TRACE(target.string());
        DemoProcess demo(program, {work, {"--capture", target.string()}});
        ASSERT_TRUE(demo.waitForError("preparing the music", 60s)) << demo.errorOutput();
        std::this_thread::sleep_for(300ms);   // well into the measuring pass
        demo.signal(SIGINT, true);
        EXPECT_EQ(demo.wait(30s), 130);
        const std::string err = demo.errorOutput();
        EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
        EXPECT_NE(err.find("before the first frame: nothing was written"), std::string::npos) << err;
    }
    EXPECT_EQ(snapshot(out), before);
    EXPECT_FALSE(fs::exists(work / "fresh"));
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
    // A limit on the size of every file the program writes (ulimit -f, with
    // SIGXFSZ at its default: the program must not die of it): at 10 fps the
    // music reaches it first, at 60 fps one of the first frames (about 14 KB
    // each); a video's music in its hidden folder reaches it too.
    struct Case {
        const char* output;
        int fps;
        long long limit;
    };
    const bool haveFfmpeg = onPath("ffmpeg");
    for (const Case c : {Case{"out", 10, 120 * 1024}, Case{"out", 60, 14 * 1024}, Case{"out.mp4", 10, 120 * 1024}}) {
        const bool video = std::string(c.output).ends_with(".mp4");
        if (video && !haveFfmpeg)
            continue;
        SCOPED_TRACE(std::string(c.output) + " " + std::to_string(c.fps) + " fps, limit " + std::to_string(c.limit));
        const fs::path work = workDir("full_" + std::to_string(c.fps) + (video ? "_video" : ""));
        const fs::path out = work / c.output;
        DemoLaunch launch{work, {"--capture", out.string(), "--fps", std::to_string(c.fps), "--duration", "20"}};
        launch.fileSizeLimit = c.limit;
        std::string err;
        EXPECT_EQ(runDemo(program, launch, 120s, &err), 1) << err;
        EXPECT_NE(err.find("capture failed"), std::string::npos) << err;
        // The system's reason (EFBIG here, ENOSPC on a full disk), not libpng's "Write Error".
        EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
        EXPECT_EQ(err.find("Write Error"), std::string::npos) << err;
        EXPECT_EQ(err.find("kept"), err.rfind("kept")) << "said twice: " << err;
        if (video) {
            EXPECT_NE(err.find("no video was written"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(out));
            for (const auto& entry : fs::directory_iterator(work))
                EXPECT_EQ(entry.path().filename().string().find(".capture-"), std::string::npos) << entry.path();
        } else {
            EXPECT_NE(err.find("kept"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(out));
            expectConsistentFolder(work / "out.partial", c.fps);
        }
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

namespace {

// A stand-in ffmpeg first on PATH: notes its pid, then runs `body` (sh) instead of encoding.
std::string standInFfmpeg(const fs::path& bin, const std::string& body)
{
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > \"" << (bin / "pid").string() << "\"\n" << body << "\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

// The process whose pid the file holds has ended (a zombie no one reaps counts as ended).
bool processGone(const fs::path& pidFile)
{
    std::ifstream in(pidFile);
    pid_t pid = 0;
    if (!(in >> pid))
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}   // namespace

TEST_F(CaptureFailures, AnEncoderThatStopsReadingNeverHoldsTheCapture)
{
    // One signal: the capture waits for an encoder that still works, not for
    // one that neither reads nor runs. A second signal ends the program at
    // once even while the encoder works (here: spins without reading).
    struct Case {
        const char* name;
        const char* encoder;
        int signals;
        const char* jobs;
    };
    const Case cases[] = {
        {"stalled, one SIGTERM", "exec sleep 600", 1, "2"},
        {"stalled, one SIGTERM, one process", "exec sleep 600", 1, "1"},
        {"busy, two SIGTERM", "while :; do :; done", 2, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = workDir(std::string("encoder_") + c.name[0] + c.jobs);
        DemoLaunch launch{work, {"--capture", (work / "show.mp4").string(), "--duration", "60", "--jobs", c.jobs}};
        launch.environment = {standInFfmpeg(work / "bin", c.encoder)};
        DemoProcess demo(program, launch);
        // The pipe and the frame queue fill up: the progress line stops.
        ASSERT_TRUE(demo.waitUntil([&] { return lastProgress(demo.errorOutput()).frame >= 1; }, 60s))
            << demo.errorOutput();
        for (int k = 0; k < c.signals; ++k) {
            if (k > 0) {
                ASSERT_TRUE(demo.running()) << "ended by the first signal";
            }
            demo.signal(SIGTERM, false);
            std::this_thread::sleep_for(500ms);   // the first one noticed, the encoder still in its loop
        }
        EXPECT_EQ(demo.wait(60s), 143) << demo.errorOutput();
        EXPECT_TRUE(demo.waitUntil([&] { return processGone(work / "bin" / "pid"); }, 10s) ||
                    processGone(work / "bin" / "pid"))
            << "the stand-in encoder outlived the capture";
        EXPECT_FALSE(fs::exists(work / "show.mp4"));
        if (c.signals == 1) {
            // One account of the signal and the encoder given up on, not two.
            const std::string err = demo.errorOutput();
            EXPECT_NE(err.find("capture interrupted by SIGTERM"), std::string::npos) << err;
            EXPECT_EQ(err.find("capture interrupted"), err.rfind("capture interrupted")) << err;
            EXPECT_EQ(err.find("capture failed"), std::string::npos) << err;
            EXPECT_NE(demo.errorOutput().find("no video was written"), std::string::npos) << demo.errorOutput();
            for (const auto& entry : fs::directory_iterator(work))   // the private temporaries went too
                EXPECT_EQ(entry.path().filename().string().find(".show.mp4."), std::string::npos) << entry.path();
        }
    }
}

TEST_F(CaptureFailures, ASecondSignalEndsAProgramThatAFifoHolds)
{
    // The module is a FIFO nobody writes: opening it blocks. Whether the
    // program refuses it or waits, two signals end it.
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "capture" : "real-time show");
        const fs::path work = workDir(capture ? "fifo_capture" : "fifo_show", nullptr, false);
        ASSERT_EQ(mkfifo((work / show::moduleFile).c_str(), 0644), 0);
        DemoLaunch launch{work, {"--windowed", "--no-sound"}};
        launch.keepDisplay = !capture && std::getenv("DISPLAY");   // the show in a real window where there is one
        if (capture)
            launch.arguments = {"--capture", (work / "out").string()};
        DemoProcess demo(program, launch);
        std::this_thread::sleep_for(1s);   // well into the open
        demo.signal(SIGTERM, false);
        std::this_thread::sleep_for(300ms);
        demo.signal(SIGTERM, false);
        const int code = demo.wait(30s);
        // Refused unread (the capture fails, the show reports the music error and
        // closes: neither played, exit 1), or ended by the second signal; never still waiting.
        const bool refused = demo.errorOutput().find("is not a regular file") != std::string::npos;
        EXPECT_TRUE(code == 143 || (refused && code == 1)) << code << "\n" << demo.errorOutput();
    }
}

// Every box of the real-time show answers the keyboard: Enter is OK or Yes,
// Escape OK or No. Once the window exists a box belongs to it (a window
// manager then gives it the keyboard). "No" to the full-screen question ends
// the program after its "Program Will Now Close." box, before any window; a
// box that says the show cannot play ends it with exit 1, after the reason
// and what to do on standard error.
TEST_F(CaptureFailures, EveryBoxAnswersEnterAndEscape)
{
    if (!onPath("Xvfb") || !onPath("xwininfo") || !onPath("xdotool") || !onPath("xprop"))
        GTEST_SKIP() << "needs Xvfb, xwininfo, xprop (x11-utils) and xdotool";
    struct Step {
        const char* box;   // its caption
        const char* key;
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments, environment;
        bool withModule;
        std::vector<Step> steps;
        int exitCode;
        std::vector<const char*> says;   // on standard error
        bool ownedBox;                   // the last box belongs to the show's window (none before it exists)
    };
    const Case cases[] = {
        {"no_sound_enter",
         {"--windowed"},
         {"SDL_AUDIODRIVER=no-such-driver"},
         true,
         {{"MikIT Error:", "Return"}},
         1,
         {"no sound: SDL_AUDIODRIVER=no-such-driver", "--no-sound"},
         true},
        {"no_module_escape", {"--windowed", "--no-sound"}, {}, false, {{"MikIT Error:", "Escape"}}, 1, {}, true},
        {"question_no", {}, {}, true, {{"VANT", "Escape"}, {"ERROR", "Return"}}, 0, {}, false},
        {"question_yes_then_no_sound",
         {},
         {"SDL_AUDIODRIVER=no-such-driver"},
         true,
         {{"VANT", "Return"}, {"MikIT Error:", "Return"}},
         1,
         {"--no-sound"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display;
        ASSERT_TRUE(display.ready()) << "Xvfb " << display.name() << " did not start";
        const std::vector<std::string> x = {"DISPLAY=" + display.name()};
        const fs::path work = workDir(c.name, nullptr, c.withModule);
        DemoLaunch launch{work, c.arguments};
        launch.keepDisplay = true;
        launch.environment = x;
        launch.environment.insert(launch.environment.end(), c.environment.begin(), c.environment.end());
        DemoProcess demo(program, launch);
        bool windowSeen = false;
        std::string boxId, owner;
        for (const Step& step : c.steps) {
            const std::regex line("(0x[0-9a-f]+) \"" + std::string(step.box) + "\": \\(");
            const auto shown = [&] {
                const std::string tree = windowTree(display.name());
                windowSeen = windowSeen || tree.find("\"VANT Window\"") != std::string::npos;
                std::smatch m;
                if (!std::regex_search(tree, m, line))
                    return false;
                boxId = m[1];
                return true;
            };
            if (!demo.waitUntil(shown, 30s))
                GTEST_SKIP() << step.box << " never showed (the display mode changed, or no fonts for a box): "
                             << demo.errorOutput();
            owner = programOutput("xprop", {"-id", boxId, "WM_TRANSIENT_FOR"}, x);
            programOutput("xdotool", {"windowfocus", "--sync", boxId, "key", step.key}, x);
        }
        EXPECT_EQ(owner.find("window id #") != std::string::npos, c.ownedBox) << owner;
        EXPECT_EQ(demo.wait(30s), c.exitCode) << demo.errorOutput();
        for (const char* text : c.says)
            EXPECT_NE(demo.errorOutput().find(text), std::string::npos) << text << " in: " << demo.errorOutput();
        if (c.exitCode == 0) {
            EXPECT_FALSE(windowSeen) << "the show's window was made after No";
        }
    }
}

TEST_F(CaptureFailures, LinksAndFifosPlantedAtTheOutputNamesAreNeverFollowed)
{
    // Another user's links at every name a capture writes, and FIFOs that
    // would block an open: the victims stay as they were, the capture neither
    // hangs nor fails, and the names end up holding our own files.
    const fs::path work = workDir("planted");
    const fs::path victim = work / "victim";
    std::ofstream(victim) << "not ours";
    const fs::path out = work / "out";
    fs::create_directories(out);
    fs::create_symlink(victim, out / "music.wav");
    fs::create_symlink(victim, framePath(out, 1));
    fs::create_symlink(victim, out / ".frame_000002.png.part");
    ASSERT_EQ(mkfifo(framePath(out, 3).c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((out / ".frame_000004.png.part").c_str(), 0644), 0);
    std::string err;
    ASSERT_EQ(runDemo(program, {work, {"--capture", out.string(), "--fps", "10", "--duration", "0.6"}}, 120s, &err), 0)
        << err;
    expectConsistentFolder(out, 10, 6);
    for (const char* name : {"music.wav", "frame_000001.png", "frame_000003.png"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    EXPECT_EQ(readFile(victim), "not ours");

    if (!onPath("ffmpeg"))
        return;
    // The video's old temporary names and the path itself.
    for (const char* name : {"show.mp4", "show.mp4.video.mkv", "show.mp4.music.wav", "show.mp4.part"})
        fs::create_symlink(victim, work / name);
    ASSERT_EQ(runDemo(program, {work, {"--capture", (work / "show.mp4").string(), "--fps", "10", "--duration", "0.5"}},
                      120s, &err),
              0)
        << err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "show.mp4")));
    EXPECT_EQ(probe(work / "show.mp4", "v:0", "nb_read_frames"), "5");
    EXPECT_EQ(readFile(victim), "not ours");
}

TEST_F(CaptureFailures, AClosedOrVanishingStandardErrorNeverEndsOrSpoilsTheCapture)
{
    // Run through bash so that the streams can be arranged as a user would;
    // the exit code is the program's own.
    struct Case {
        const char* name;
        const char* redirection;
    };
    const Case cases[] = {
        {"into a pipe that closes", "2>&1 >/dev/null | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}"},
        {"closed", "2>&-"},
        {"all three closed", "<&- >&- 2>&-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = workDir("stderr_" + std::to_string(++n));
        const fs::path out = work / "out";
        const std::string command =
            "'" + program + "' --capture '" + out.string() + "' --fps 10 --duration 3 " + c.redirection;
        EXPECT_EQ(runDemo("bash", {work, {"-c", command}}, 120s), 0);
        expectConsistentFolder(out, 10, 30);   // the WAV holds music only: no progress text in it
    }
}

TEST_F(CaptureFailures, WhatCanBeCheckedIsCheckedBeforeTheFirstFrame)
{
    const fs::path work = workDir("checks");
    std::ofstream(work / "afile") << "a file";
    fs::create_directories(work / "x.mp4");
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {(work / "x.mp4").string(), "is a folder"},
        {(work / "afile" / "x.mp4").string(), "is not a folder"},
        {(work / "afile" / "frames").string(), "is not a folder"},
        {(work / "afile").string(), "is not a folder"},
        {(work / "none" / "x.mkv").string(), "does not exist"},
    };
    DemoLaunch launch{work, {}};
    launch.environment = {standInFfmpeg(work / "bin", "exit 1")};   // never reached
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        launch.arguments = {"--capture", c.path, "--duration", "1"};
        std::string err;
        EXPECT_EQ(runDemo(program, launch, 60s, &err), 1);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find("preparing the music"), std::string::npos) << "found only after the start: " << err;
    }
    EXPECT_FALSE(fs::exists(work / "bin" / "pid"));
    EXPECT_FALSE(fs::exists(work / "none"));
}

TEST_F(CaptureFailures, SigtermWhileABoxIsOpenEndsTheRealTimeShow)
{
    // The boxes of the real-time show: the music error of a folder without the
    // module, and, under Xvfb where the display mode cannot change, the
    // question whether to go on in a window (the program's next box, "Program
    // Will Now Close.", is then not shown but written to standard error).
    // SIGTERM closes the box, which says so on standard error, and ends the
    // program; the box (SDL's own child process) may take a moment to go.
    if (!onPath("Xvfb") || !onPath("xwininfo"))
        GTEST_SKIP() << "needs Xvfb and xwininfo";
    struct Case {
        const char* name;
        bool withModule;
        std::vector<std::string> arguments;
        const char* box;                 // the box's window in the tree
        std::vector<const char*> says;   // on standard error afterwards
        const char* notShown;            // the reason to skip when the box never comes
    };
    const Case cases[] = {
        {"box_show",
         false,
         {"--windowed"},
         "\"MikIT Error:\"",
         {"MikIT Error:"},
         "no message box could be shown (fonts missing?)"},
        {"question",
         true,
         {},
         "\"VANT\": (",
         {"Use Windowed Mode Instead?", "Program Will Now Close."},
         "the display mode changed, or no box could be shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display;
        ASSERT_TRUE(display.ready()) << "Xvfb " << display.name() << " did not start";
        const auto shown = [&] { return windowTree(display.name()).find(c.box) != std::string::npos; };
        const fs::path work = workDir(c.name, nullptr, c.withModule);
        DemoLaunch launch{work, c.arguments};
        launch.keepDisplay = true;
        launch.environment = {"DISPLAY=" + display.name()};
        DemoProcess demo(program, launch);
        if (!demo.waitUntil(shown, 30s))
            GTEST_SKIP() << c.name << ": " << c.notShown << ": " << demo.errorOutput();
        demo.signal(SIGTERM, false);
        EXPECT_NE(demo.wait(30s), -1) << "still running 30 s after SIGTERM";
        const std::string err = demo.errorOutput();
        for (const char* text : c.says)
            EXPECT_NE(err.find(text), std::string::npos) << err;
        bool gone = false;
        for (int i = 0; i < 100 && !(gone = !shown()); ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(gone) << "the box outlived the program by 10 s";
        EXPECT_EQ(windowTree(display.name()).find("\"ERROR\": ("), std::string::npos) << "a second box was shown";
    }
}

namespace {

TEST_F(CaptureFailures, TheXServerDyingEndsTheCaptureWithItsFramesKept)
{
    // A capture in a window of a real X server, which is killed mid-way: the
    // capture ends through its own path (no exit from inside Xlib, no crash),
    // says why, fails, and keeps the complete frames and their music.
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb " << display.name() << " did not start";
    const fs::path work = workDir("xserver");
    DemoLaunch launch{work, {"--capture", "out", "--size", "1280x720", "--duration", "600", "--jobs", "1"}};
    launch.keepDisplay = true;
    launch.environment = {"DISPLAY=" + display.name()};
    DemoProcess demo(program, launch);
    ASSERT_TRUE(demo.waitUntil([&] { return fs::exists(framePath(work / "out.partial", 30)); }, 60s))
        << demo.errorOutput();
    display.kill();
    const int code = demo.wait(60s);
    const std::string err = demo.errorOutput();
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("video: the connection to the X display " + display.name() + " was lost"), std::string::npos)
        << err;
    EXPECT_NE(err.find("capture failed: the X display went away"), std::string::npos) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
    const std::smatch kept = [&] {
        std::smatch m;
        std::regex_search(err, m, std::regex("kept ([0-9]+) complete frames"));
        return m;
    }();
    ASSERT_FALSE(kept.empty()) << err;
    EXPECT_GE(std::stoi(kept[1]), 30);
    expectConsistentFolder(work / "out.partial", 60, std::stoi(kept[1]));
}

}   // namespace

namespace {

TEST_F(CaptureFailures, AGlContextThatCannotBeMadeIsOneMessageAndExitOne)
{
    // A driver that cannot be loaded (in a window of an X server, where Xlib
    // would report the refused request and exit by itself), and an OpenGL
    // version below what the show asks for (offscreen): the failure is said
    // once, nothing that follows from it is, and the program exits 1.
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    struct Case {
        const char* name;
        const char* environment;
        bool inWindow;
        const char* says;
    };
    const Case cases[] = {
        {"no_driver", "GALLIUM_DRIVER=nonsense", true, "Can't Create A GL Rendering Context."},
        {"old_version", "MESA_GL_VERSION_OVERRIDE=1.0", false, "Can't Create A GL Rendering Context."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display;
        ASSERT_TRUE(display.ready()) << "Xvfb " << display.name() << " did not start";
        const fs::path work = workDir(std::string("gl_") + c.name);
        DemoLaunch launch{work, {"--capture", "out", "--duration", "1", "--jobs", "1"}};
        launch.keepDisplay = c.inWindow;
        launch.environment = {c.environment};
        if (c.inWindow)
            launch.environment.push_back("DISPLAY=" + display.name());
        std::string err;
        EXPECT_EQ(runDemo(program, launch, 60s, &err), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        for (const char* consequence : {"X Error of failed request", "resolved to no face", "before its first frame"})
            EXPECT_EQ(err.find(consequence), std::string::npos) << consequence << " in\n" << err;
    }
}

}   // namespace

// The real-time show closed by SIGINT or SIGTERM says so in its exit code,
// 128 + the signal, as the closed terminal's SIGHUP does (129).
TEST_F(CaptureFailures, TheRealTimeShowEndedByASignalExitsWith128PlusIt)
{
    if (!onPath("Xvfb") || !onPath("xwininfo"))
        GTEST_SKIP() << "needs Xvfb and xwininfo";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        PrivateDisplay display;
        ASSERT_TRUE(display.ready()) << "Xvfb " << display.name() << " did not start";
        const fs::path work = workDir("live_" + std::to_string(signal));
        DemoLaunch launch{work, {"--windowed", "--no-sound"}};
        launch.keepDisplay = true;
        launch.environment = {"DISPLAY=" + display.name()};
        DemoProcess demo(program, launch);
        // Its window's caption counts the frames per second once the show runs.
        ASSERT_TRUE(demo.waitUntil([&] { return windowTree(display.name()).find(" fps=") != std::string::npos; }, 60s))
            << demo.errorOutput();
        demo.signal(signal, false);
        EXPECT_EQ(demo.wait(30s), 128 + signal) << demo.errorOutput();
    }
}
