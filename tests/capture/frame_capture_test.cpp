// frame_capture_test.cpp -- whole captures of a small scene with scripted music
//
// The scene encodes what the capture controls into the picture: the clear
// colour's red is 10 x the ticks run so far, its green the show time's low
// byte, and a white band covers the top quarter (so a frame stored upside
// down shows). The music's samples carry the number of their tick.
#include "demo/capture/frame_capture.h"
#include "demo/capture/lockstep.h"
#include "demo/capture/virtual_clock.h"

#include "platform/clocks.h"
#include "temp_dir.h"
#include "tests/support/gl_test_context.h"

#include <GL/gl.h>
#include <png.h>

#include <stdexcept>

namespace {

constexpr int width = 80, height = 60;
constexpr std::size_t tickLength = 882;   // tempo 125 at 44100 Hz

class ScriptedMusic final : public OfflineMusic {
public:
    explicit ScriptedMusic(int& ticks_, bool throwAtStart_ = false) : ticks(ticks_), throwAtStart(throwAtStart_) {}
    std::size_t startCapture(std::vector<std::int16_t>&) override
    {
        if (throwAtStart)
            throw std::runtime_error("the song never reaches position 99");
        return 0;
    }
    std::size_t renderTick(std::vector<std::int16_t>& out) override
    {
        out.insert(out.end(), tickLength * 2, static_cast<std::int16_t>(ticks + 1));
        ++ticks;
        return tickLength;
    }
    int position() const override { return ticks / 384; }
    int row() const override { return ticks / 6 % 64; }
    std::uint64_t lengthFrames() const override { return 100 * tickLength; }

private:
    int& ticks;
    bool throwAtStart;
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

    // The Demo's side of the wiring: before and after every draw, close when done.
    // Returns the number of frames drawn (the capture may take fewer).
    int runShow(FrameCapture& capture, const int& ticks, int maxFrames = 1000, int stopAfter = -1)
    {
        int drawn = 0;
        while (!capture.done() && drawn < maxFrames) {
            capture.beforeFrame();
            drawScene(ticks);
            drawBand();
            capture.afterDraw();
            ++drawn;
            if (drawn == stopAfter)
                capture.stop();
        }
        // The window closes one pass later: the paint already queued draws once more.
        capture.beforeFrame();
        drawScene(ticks);
        capture.afterDraw();
        return drawn + 1;
    }

    GLTestContext gl{width, height};
};

DemoOptions folderOptions(const std::string& folder, double seconds)
{
    DemoOptions options;
    options.capturePath = folder;
    options.durationSeconds = seconds;
    return options;
}

} // namespace

TEST_F(FrameCaptureTest, FramesSeeTheTicksDueAndTheVirtualClock)
{
    const TempDir dir;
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
    const auto wav = readBytes(dir / "out/music.wav");
    ASSERT_EQ(wav.size(), 44u + 15u * 735u * 4u);
    auto sampleAt = [&](std::size_t frame) { return static_cast<std::int16_t>(wav[44 + frame * 4] | wav[45 + frame * 4] << 8); };
    EXPECT_EQ(sampleAt(0), 1);
    EXPECT_EQ(sampleAt(881), 1);
    EXPECT_EQ(sampleAt(882), 2);
    EXPECT_EQ(sampleAt(12 * 882 - 1), 12);   // 12 ticks ran before the last frame
    EXPECT_EQ(sampleAt(12 * 882), 0);        // the rest of the last frame's time: silence
}

TEST_F(FrameCaptureTest, TwoCapturesAreIdentical)
{
    const TempDir dir;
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
        EXPECT_EQ(readBytes(entry.path().string()), readBytes(dir / ("b/" + name))) << name;
        ++files;
    }
    EXPECT_EQ(files, 13);   // 12 frames and music.wav
}

TEST_F(FrameCaptureTest, StopEndsTheCaptureAtTheShowsEnd)
{
    const TempDir dir;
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
    EXPECT_EQ(readBytes(dir / "out/music.wav").size(), 44u + 7u * 735u * 4u);
}

TEST_F(FrameCaptureTest, StaleFramesOfAnEarlierCaptureAreRemoved)
{
    const TempDir dir;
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
    const TempDir dir;
    int ticks = 0;
    {
        FrameCapture capture(folderOptions(dir / "out", 1), std::make_unique<ScriptedMusic>(ticks, true), width,
                             height);
        EXPECT_TRUE(capture.failed());
        EXPECT_EQ(capture.failureMessage(), "the song never reaches position 99");
        EXPECT_TRUE(capture.done());   // the Demo closes at once
        EXPECT_EQ(capture.finish(), 1);
        EXPECT_EQ(captureExitCode(), 1);
    }
    {
        std::ofstream(dir / "file") << "x";   // a folder cannot be made where a file is
        FrameCapture capture(folderOptions(dir / "file/sub", 1), std::make_unique<ScriptedMusic>(ticks), width,
                             height);
        EXPECT_TRUE(capture.done());
        EXPECT_NE(capture.failureMessage().find("cannot create the folder"), std::string::npos);
        EXPECT_EQ(capture.finish(), 1);
    }
    {
        FrameCapture capture(folderOptions(dir / "out2", 1), nullptr, width, height);
        EXPECT_TRUE(capture.done());
        EXPECT_EQ(capture.finish(), 1);
    }
}
