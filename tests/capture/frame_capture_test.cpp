// SPDX-License-Identifier: MIT
// frame_capture_test.cpp -- whole captures of a small scene with scripted music
//
// The scene encodes what the capture controls into the picture: the clear
// colour's red is 10 x the ticks run so far, its green the show time's low
// byte, and a white band covers the top quarter (so a frame stored upside
// down shows). The music's samples carry the number of their tick.
#include "capture/frame_capture.h"
#include "capture/lockstep.h"
#include "capture/virtual_clock.h"
#include "platform/signals.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "platform/clocks.h"

#include "harness/gl_test_context.h"
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <png.h>

#include <csignal>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <sys/resource.h>   // setrlimit, getrlimit, RLIMIT_FSIZE
#include <unistd.h>         // pipe, read, write, close

namespace {

constexpr int width = 80, height = 60;
constexpr std::size_t tickLength = 882;   // tempo 125 at 44100 Hz

// Ticks of 882 frames whose samples carry their number. With an end the
// music stops after that many ticks (renderTick returns 0); `stopped` stands
// for the Player stopped by the show before the capture finishes (position 0).
class ScriptedMusic final : public OfflineMusic {
public:
    explicit ScriptedMusic(int& ticks_, bool throwAtStart_ = false, int end_ = 0)
        : ticks(ticks_), throwAtStart(throwAtStart_), end(end_)
    {
    }
    std::size_t startCapture(std::vector<std::int16_t>&) override
    {
        if (throwAtStart)
            throw std::runtime_error("the song never reaches position 99");
        return 0;
    }
    std::size_t renderTick(std::vector<std::int16_t>& out) override
    {
        if (end > 0 && ticks >= end)
            return 0;
        out.insert(out.end(), tickLength * 2, static_cast<std::int16_t>(ticks + 1));
        ++ticks;
        return tickLength;
    }
    int position() const override { return stopped ? 0 : 1 + ticks / 24; }
    int row() const override { return ticks / 6 % 64; }
    std::optional<std::uint64_t> lengthFrames() const override { return (end > 0 ? end : 100) * tickLength; }
    std::uint64_t startSample() const override { return start; }

    bool stopped = false;
    std::uint64_t start = 0;   // where the capture starts, in sample frames of the music

private:
    int& ticks;
    bool throwAtStart;
    int end;
};

void drawScene(int ticks)
{
    glClearColor(static_cast<float>(ticks * 10 % 256) / 255.0f, static_cast<float>(platform::showTime() % 256) / 255.0f,
                 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(255, 255, 255);
}

void drawBand()
{
    glBegin(GL_QUADS);
    glVertex2f(-1, 0.5f);
    glVertex2f(1, 0.5f);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

void drawNoise(int seed)
{
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (std::uint8_t& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    glRasterPos2f(-1, -1);   // the bottom left corner: both matrices are the identity
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
}

std::vector<std::uint8_t> readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || image.width != width ||
        image.height != height)
        return {};
    return rgb;
}

class FrameCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installVirtualClocks();
        setVirtualTime(0);
        ASSERT_TRUE(gl.ok());
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
    }
    void TearDown() override { removeVirtualClocks(); }

    // The frame loop's side of the wiring (the observer): before and after every draw, close when done.
    // Returns the number of frames drawn (the capture may take fewer).
    // onFrame runs after each frame is drawn and read back (and may signal or stop).
    int runShow(FrameCapture& capture, const int& ticks, int maxFrames = 1000, int stopAfter = -1,
                const std::function<void(int drawn)>& onFrame = {})
    {
        int drawn = 0;
        while (!capture.done() && drawn < maxFrames) {
            capture.beforeFrame();
            drawScene(ticks);
            drawBand();
            if (noiseFrom >= 0 && drawn >= noiseFrom)
                drawNoise(drawn);
            capture.afterDraw();
            ++drawn;
            if (drawn == stopAfter)
                capture.stop();
            if (onFrame)
                onFrame(drawn);
        }
        // The window closes one pass later: the paint already queued draws once more.
        capture.beforeFrame();
        drawScene(ticks);
        capture.afterDraw();
        return drawn + 1;
    }

    GLTestContext gl{width, height};
    int noiseFrom = -1;   // from this frame on the picture is noise: PNGs of about 14 KB instead of 200 bytes
};

CaptureOptions folderOptions(const std::string& folder, double seconds)
{
    CaptureOptions options;
    options.capturePath = folder;
    options.durationSeconds = seconds;
    return options;
}

}   // namespace

TEST_F(FrameCaptureTest, FramesSeeTheTicksDueAndTheVirtualClock)
{
    const TempFolder dir{"capture_"};
    int ticks = 0;
    FrameCapture capture(folderOptions(dir / "out", 0.25), std::make_unique<ScriptedMusic>(ticks), width, height);
    ASSERT_FALSE(capture.failed()) << capture.failureMessage();
    runShow(capture, ticks);
    EXPECT_EQ(capture.framesWritten(), 15u);   // 0.25 s at 60 fps; the extra pass wrote nothing
    EXPECT_EQ(capture.finish(), 0);
    EXPECT_EQ(captureExitCode(), 0);

    for (int k = 0; k < 15; ++k) {
        const std::vector<std::uint8_t> rgb = readPng(dir / ("out/" + DirectorySink::frameName(k)));
        ASSERT_FALSE(rgb.empty()) << k;
        // Ticks with a start before frame k's sample time: ceil(k * 735 / 882).
        const int due = static_cast<int>((frameSampleTime(k, 60, 44100) + tickLength - 1) / tickLength);
        const std::uint8_t* middle = &rgb[((height * 3 / 4) * width + width / 2) * 3];
        EXPECT_NEAR(middle[0], due * 10 % 256, 1) << "frame " << k;
        EXPECT_NEAR(middle[1], frameShowTime(k, 60) % 256, 1) << "frame " << k;
        const std::uint8_t* top = &rgb[(2 * width + width / 2) * 3];   // the band is at the top of the picture
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(top[2], 255);
        EXPECT_EQ(middle[2], 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ("out/" + DirectorySink::frameName(15))));

    // The music is exactly as long as the frames: 15 x 735 sample frames, tick by tick in order.
    const auto wav = readFile<std::vector<unsigned char>>(dir / "out/music.wav");
    ASSERT_EQ(wav.size(), 44u + 15u * 735u * 4u);
    auto sampleAt = [&](std::size_t frame) {
        return static_cast<std::int16_t>(wav[44 + frame * 4] | wav[45 + frame * 4] << 8);
    };
    EXPECT_EQ(sampleAt(0), 1);
    EXPECT_EQ(sampleAt(881), 1);
    EXPECT_EQ(sampleAt(882), 2);
    EXPECT_EQ(sampleAt(12 * 882 - 1), 12);   // 12 ticks ran before the last frame
    EXPECT_EQ(sampleAt(12 * 882), 13);       // the 13th starts while it is on screen
    EXPECT_EQ(sampleAt(15 * 735 - 1), 13);
}

TEST_F(FrameCaptureTest, TwoCapturesAreIdentical)
{
    const TempFolder dir{"capture_"};
    for (const char* name : {"a", "b"}) {
        int ticks = 0;
        setVirtualTime(12345);   // whatever the clock said before, frame 0 is at 0 ms
        FrameCapture capture(folderOptions(dir / name, 0.2), std::make_unique<ScriptedMusic>(ticks), width, height);
        runShow(capture, ticks);
        ASSERT_EQ(capture.finish(), 0);
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "a")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readFile<std::vector<unsigned char>>(entry.path().string()),
                  readFile<std::vector<unsigned char>>(dir / ("b/" + name)))
            << name;
        ++files;
    }
    EXPECT_EQ(files, 13);   // 12 frames and music.wav
}

TEST_F(FrameCaptureTest, StopEndsTheCaptureAtTheShowsEnd)
{
    const TempFolder dir{"capture_"};
    int ticks = 0;
    FrameCapture capture(folderOptions(dir / "out", 0), std::make_unique<ScriptedMusic>(ticks), width, height);
    EXPECT_FALSE(capture.done());   // no --duration: only the show's end stops it
    runShow(capture, ticks, 1000, 7);
    EXPECT_TRUE(capture.done());
    const int ticksAtStop = ticks;
    EXPECT_EQ(capture.framesWritten(), 7u);
    capture.beforeFrame();   // after stop no ticks run and nothing is written
    capture.afterDraw();
    EXPECT_EQ(ticks, ticksAtStop);
    EXPECT_EQ(capture.finish(), 0);
    EXPECT_EQ(capture.finish(), 0);   // once only
    EXPECT_EQ(readFile<std::vector<unsigned char>>(dir / "out/music.wav").size(), 44u + 7u * 735u * 4u);
}

TEST_F(FrameCaptureTest, StaleFramesOfAnEarlierCaptureAreRemoved)
{
    const TempFolder dir{"capture_"};
    std::filesystem::create_directories(dir.path() / "out");
    for (const char* stale : {"frame_000003.png", "frame_000099.png"})
        std::ofstream(dir / ("out/" + std::string(stale))) << "old";
    std::ofstream(dir / "out/notes.txt") << "mine";
    int ticks = 0;
    FrameCapture capture(folderOptions(dir / "out", 2.0 / 60), std::make_unique<ScriptedMusic>(ticks), width, height);
    runShow(capture, ticks);
    ASSERT_EQ(capture.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/frame_000099.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/frame_000003.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/frame_000001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/notes.txt"));
}

TEST_F(FrameCaptureTest, FailuresEndTheRunWithExitCodeOne)
{
    const TempFolder dir{"capture_"};
    int ticks = 0;
    {
        FrameCapture capture(folderOptions(dir / "out", 1), std::make_unique<ScriptedMusic>(ticks, true), width,
                             height);
        EXPECT_TRUE(capture.failed());
        EXPECT_EQ(capture.failureMessage(), "the song never reaches position 99");
        EXPECT_TRUE(capture.done());   // the window closes at once
        EXPECT_EQ(capture.finish(), 1);
        EXPECT_EQ(captureExitCode(), 1);
    }
    {
        std::ofstream(dir / "file") << "x";   // a folder cannot be made where a file is
        FrameCapture capture(folderOptions(dir / "file/sub", 1), std::make_unique<ScriptedMusic>(ticks), width, height);
        capture.beforeFrame();   // the output is made for the first frame
        EXPECT_TRUE(capture.done());
        EXPECT_NE(capture.failureMessage().find("cannot create the folder"), std::string::npos);
        EXPECT_EQ(capture.finish(), 1);
    }
    {
        FrameCapture capture(folderOptions(dir / "out2", 1), nullptr, width, height);
        EXPECT_TRUE(capture.done());
        EXPECT_EQ(capture.finish(), 1);
    }
    {
        // The music cannot be written (a folder has its name): the closing
        // message must not claim a music.wav that is not there.
        std::filesystem::create_directories(dir / "out4.partial/music.wav");
        FrameCapture capture(folderOptions(dir / "out4", 1), std::make_unique<ScriptedMusic>(ticks), width, height);
        testing::internal::CaptureStderr();
        capture.beforeFrame();
        EXPECT_EQ(capture.finish(), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("and no music.wav"), std::string::npos) << err;
        EXPECT_EQ(err.find("music.wav of the same length"), std::string::npos) << err;
    }
    {
        FrameCapture capture(folderOptions(dir / "out3", 1), std::make_unique<ScriptedMusic>(ticks), width, height);
        EXPECT_EQ(capture.finish(), 1);   // closed before its first frame
        EXPECT_EQ(capture.failureMessage(), "the show ended before its first frame");
    }
}

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::vector<unsigned char>> folderContents(const std::filesystem::path& dir)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = readFile<std::vector<unsigned char>>(entry.path().string());
    return files;
}

int countFrames(const std::filesystem::path& dir)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        n += std::regex_match(entry.path().filename().string(), std::regex("frame_[0-9]{6}\\.png"));
    return n;
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Frames 0..n-1 complete and nothing after them; the WAV's header matches
// its data, which lasts exactly as long as the n frames. Returns n.
int expectConsistent(const std::filesystem::path& dir)
{
    const int frames = countFrames(dir);
    for (int k = 0; k < frames; ++k)
        EXPECT_FALSE(readPng((dir / DirectorySink::frameName(k)).string()).empty()) << "frame " << k;
    const auto wav = readFile<std::vector<unsigned char>>((dir / "music.wav").string());
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44)
        return frames;
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) / 4, frameSampleTime(frames, 60, 44100));
    return frames;
}

// A limit on the size of every file this process writes, as a full disk would be.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

}   // namespace

TEST_F(FrameCaptureTest, ACaptureThatCannotStartLeavesAnEarlierCaptureAlone)
{
    const TempFolder dir{"capture_"};
    const std::string out = dir / "out";
    int ticks = 0;
    {
        FrameCapture earlier(folderOptions(out, 3.0 / 60), std::make_unique<ScriptedMusic>(ticks), width, height);
        runShow(earlier, ticks);
        ASSERT_EQ(earlier.finish(), 0);
    }
    const auto before = folderContents(out);
    ASSERT_EQ(before.size(), 4u);

    // The music fails to start, or a signal comes before the first frame.
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "signalled" : "music fails");
        platform::installInterruptHandlers();
        platform::clearInterrupt();
        if (signalled)
            std::raise(SIGINT);
        ticks = 0;
        FrameCapture capture(folderOptions(out, 1), std::make_unique<ScriptedMusic>(ticks, !signalled), width, height);
        EXPECT_TRUE(capture.done());
        runShow(capture, ticks);
        EXPECT_EQ(capture.finish(), signalled ? 130 : 1);
        EXPECT_EQ(folderContents(out), before);
        platform::clearInterrupt();
    }
}

TEST_F(FrameCaptureTest, ASignalEndsTheCaptureAtTheCurrentFrameWithItsMusic)
{
    const TempFolder dir{"capture_"};
    platform::installInterruptHandlers();
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(platform::signalName(number));
        platform::clearInterrupt();
        int ticks = 0;
        const std::string out = dir / platform::signalName(number);
        FrameCapture capture(folderOptions(out, 10), std::make_unique<ScriptedMusic>(ticks), width, height);
        testing::internal::CaptureStderr();
        runShow(capture, ticks, 1000, -1, [&](int drawn) {
            if (drawn == 7)
                std::raise(number);
        });
        EXPECT_EQ(capture.framesWritten(), 7u);
        EXPECT_EQ(capture.finish(), 128 + number);
        EXPECT_EQ(captureExitCode(), 128 + number);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("capture interrupted by ") + platform::signalName(number) + " after 7 frames"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("written"), std::string::npos) << err;
        // Interrupted, the frames stay in the partial folder beside the output, and say so.
        EXPECT_NE(err.find("are in " + out + ".partial"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(expectConsistent(out + ".partial"), 7);
        // The seventh frame's time is filled with the music, not with silence: 10 ticks begin before 7 x 735.
        const auto wav = readFile<std::vector<unsigned char>>(out + ".partial/music.wav");
        EXPECT_EQ(static_cast<std::int16_t>(wav[44 + (7 * 735 - 1) * 4] | wav[45 + (7 * 735 - 1) * 4] << 8), 6);
    }
    platform::clearInterrupt();
}

TEST_F(FrameCaptureTest, AFullDiskKeepsTheCompleteFramesAndAsMuchMusic)
{
    // 12 KB a file: the music (3.5 KB a tick) reaches it at frame 4 of a plain
    // picture; a noisy picture (14 KB a PNG) from frame 2 fails there first.
    struct Case {
        int noise;
        int kept;
    };
    for (const Case c : {Case{-1, 4}, Case{2, 2}}) {
        SCOPED_TRACE("noise from " + std::to_string(c.noise));
        const TempFolder dir{"capture_"};
        noiseFrom = c.noise;
        int ticks = 0;
        FrameCapture capture(folderOptions(dir / "out", 1), std::make_unique<ScriptedMusic>(ticks), width, height);
        testing::internal::CaptureStderr();
        int code = 0;
        {
            const FileSizeLimit full(12 * 1024);
            runShow(capture, ticks);
            code = capture.finish();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find("capture failed: cannot write"), std::string::npos) << err;
        EXPECT_NE(err.find("kept " + std::to_string(c.kept) + " complete frames"), std::string::npos) << err;
        EXPECT_EQ(expectConsistent(dir.path() / "out.partial"), c.kept);
    }
}

TEST_F(FrameCaptureTest, TheMusicsEndEndsTheCaptureAndTheLastLineShowsTheLastFrame)
{
    const TempFolder dir{"capture_"};
    int ticks = 0;
    auto owned = std::make_unique<ScriptedMusic>(ticks, false, 100);   // 100 ticks: 88200 sample frames
    ScriptedMusic& music = *owned;
    FrameCapture capture(folderOptions(dir / "out", 0), std::move(owned), width, height);
    EXPECT_EQ(capture.plannedFrames(), 120u);   // the frames before 88200 at 60 fps: 0 .. 119
    testing::internal::CaptureStderr();
    runShow(capture, ticks);
    EXPECT_EQ(capture.framesWritten(), 120u);
    music.stopped = true;   // the show stops the player at its end, before the capture finishes
    EXPECT_EQ(capture.finish(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::size_t last = err.rfind("\rframe ");
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_EQ(err.substr(last + 1, err.find("  ", err.find("row", last)) - last - 1), "frame 120/120  pos 5 row 16")
        << err;
    EXPECT_EQ(expectConsistent(dir.path() / "out"), 120);
}

// A worker of a parallel capture, asked through its channel to split, ends
// its segment at the frame it names and says so; one that cannot give a
// frame away keeps its end. Its frames and music stop at the cut.
TEST_F(FrameCaptureTest, AWorkerAskedToSplitEndsItsSegmentWhereItSaid)
{
    const TempFolder dir{"capture_"};
    int requests[2], reports[2];
    ASSERT_EQ(pipe(requests), 0);
    ASSERT_EQ(pipe(reports), 0);
    const auto ask = [&](const std::string& line) {
        ASSERT_EQ(write(requests[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    };
    CaptureOptions options = folderOptions(dir / "out", 0.5);   // frames 0..29
    options.worker = WorkerAssignment{};
    options.worker->first = 10;
    options.worker->musicPath = (dir / "music.wav").string();
    options.worker->channelIn = requests[0];
    options.worker->channelOut = reports[1];
    std::filesystem::create_directories(dir / "out");
    // Read before the first frame, while the frames before the segment run
    // undrawn: from frame 10 to 30 with nothing to start, the halves meet at 20.
    ask("hello\nsplit 0 0\n");
    int ticks = 0;
    FrameCapture capture(options, std::make_unique<ScriptedMusic>(ticks), width, height);
    ASSERT_FALSE(capture.failed()) << capture.failureMessage();
    runShow(capture, ticks, 1000, -1, [&](int drawn) {
        if (drawn == 16)
            ask("split 1000 0\nsplit 0 0\n");   // too dear a start: kept; then 16..20 halved at 18
    });
    EXPECT_EQ(capture.finish(), 0);

    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(std::filesystem::exists(dir / ("out/" + DirectorySink::frameName(k))), k >= 10 && k < 18) << k;
    // The worker's music runs from the capture's start to the end of its frames.
    EXPECT_EQ(readFile<std::vector<unsigned char>>(dir / "music.wav").size(), 44u + 18u * 735u * 4u);

    close(reports[1]);
    std::string said;
    char block[4096];
    for (ssize_t n; (n = read(reports[0], block, sizeof block)) > 0;)
        said.append(block, static_cast<std::size_t>(n));
    EXPECT_EQ(said.rfind("cut 20\nat 0\nat 10\n", 0), 0u) << said;
    EXPECT_NE(said.find("at 15\ncut 0\ncut 18\nat 16\nat 17\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("at 18"), std::string::npos) << said;
    for (const int fd : {requests[0], requests[1], reports[0]})
        close(fd);
}

// A capture from a later start is the capture from the beginning from its
// first frame at or after that start on: the frames before it run (their
// ticks and clocks) unwritten, and its music starts at that frame's time.
TEST_F(FrameCaptureTest, ALaterStartHoldsTheFramesAndMusicOfTheWholeCaptureFromThere)
{
    const TempFolder dir{"capture_"};
    int ticks = 0;
    FrameCapture whole(folderOptions(dir / "whole", 0.5), std::make_unique<ScriptedMusic>(ticks), width, height);
    runShow(whole, ticks);
    ASSERT_EQ(whole.finish(), 0);

    ticks = 0;
    auto later = std::make_unique<ScriptedMusic>(ticks);
    later->start = 10 * tickLength + 1;   // just after frame 12's 8820: frame 13 is the first
    FrameCapture part(folderOptions(dir / "part", 0.25), std::move(later), width, height);
    runShow(part, ticks);
    ASSERT_EQ(part.finish(), 0);
    ASSERT_EQ(part.framesWritten(), 15u);
    constexpr int lead = 13;
    for (int k = 0; k < 15; ++k)
        EXPECT_TRUE(readFile(dir / ("part/" + DirectorySink::frameName(k))) ==
                    readFile(dir / ("whole/" + DirectorySink::frameName(lead + k))))
            << "frame " << k;
    EXPECT_FALSE(std::filesystem::exists(dir / ("part/" + DirectorySink::frameName(15))));

    // 44-byte headers, 4 bytes a sample frame: frame 13 starts at 13 x 735.
    const std::string partMusic = readFile(dir / "part/music.wav"), wholeMusic = readFile(dir / "whole/music.wav");
    ASSERT_EQ(partMusic.size(), 44u + 15 * 735 * 4);
    EXPECT_TRUE(partMusic.substr(44) == wholeMusic.substr(44 + lead * 735 * 4, 15 * 735 * 4));
}
