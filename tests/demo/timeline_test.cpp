// SPDX-License-Identifier: MIT
// timeline_test.cpp -- the frame prologue, scene dispatch, channel circle and GL state across scenes
#include "demo_fixture.h"
#include "gl_recorder.h"
#include "music_state.h"

#include "data/show_contract.h"
#include "harness/scoped_hook.h"
#include "harness/temp_folder.h"
#include "platform/clocks.h"
#include "platform/display.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// One Demo for the suite, built as the program builds it (fonts, meshes) but
// without music: the test owns the music state and the show clock.
class TimelineTest : public ::testing::Test {
protected:
    // The handlers and the clock go in before the Demo is built, so its constructor and init()
    // already run with them.
    static void SetUpTestSuite()
    {
        setDialogHandler([](const DialogRequest&) { return DialogAnswer::Yes; });
        setDisplayModeHandler([](const DisplayMode&) { return false; });
        // The lambda reads the static member at each call, so a test moves the show clock just by
        // assigning now.
        setShowTimeSource([] { return now; });
        const TempFolder folder("timeline-test-");
        // The order of these two matters: locals are destroyed in reverse, so inFolder ends while
        // the folder it points at still exists.
        const ScopedCurrentPath inFolder(folder.path());
        for (const char* name : {show::helicopterFile, show::dinosaurFile})
            std::filesystem::copy_file(std::filesystem::path(DEMO_DATA_DIR) / name, name);
        demo = std::make_unique<Demo>(640, 480);
        demo->init();   // no mz-lu.it here: reported, and the music stays silent
        // Every glyph built now: a recorded frame then holds only what it draws, not a
        // glyph's first build.
        std::string codes;
        // Starts at 1 because prepare() is given a C string, which a zero character would end.
        for (int c = 1; c < 256; ++c)
            codes += static_cast<char>(c);
        if (demo->impactFont)
            demo->impactFont->prepare(codes.c_str());
        clearMessageQueue();
    }
    static void TearDownTestSuite()
    {
        // The Demo goes first, while the test's clock and handlers are still in place. Being
        // static, it would otherwise live on until the program exits.
        demo.reset();
        setShowTimeSource({});
        setDialogHandler({});
        setDisplayModeHandler({});
    }
    void SetUp() override
    {
        ASSERT_TRUE(demo);
        clearMusicState(*demo);
        // The Demo is shared, and the test before may have left the clock anywhere, even close to
        // the top of 32 bits.
        now = 100000;
        frame(0, 0);   // settles the frame clock and the state position 0 leaves
    }

    // Draws one frame of position p at row r, `spacing` ms after the last.
    static void frame(int p, int r, std::uint32_t spacing = 16)
    {
        // Changes position and row only: channel count, ring segments and levels set by a test
        // carry over into the frames that follow.
        changeMusic(*demo, [&](MusicFrame& m) {
            m.position = p;
            m.row = r;
        });
        // The clock moves before the drawing, so a test that wants a frame at 7000 with the
        // default spacing sets now to 6984.
        now += spacing;
        demo->draw();
    }
    static std::vector<GlCall> recordFrame(int p, int r, std::uint32_t spacing = 16)
    {
        glRecorder::start();
        frame(p, r, spacing);
        return glRecorder::stop();
    }
    // Asks GL itself, not the recorder, so it also sees a function that an earlier frame set and
    // this one left alone.
    static std::pair<GLint, GLint> blendFunction()
    {
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        return {source, destination};
    }

    // Unsigned, so the camera test can set it to 2^32 - 266; its next frame is then at 2^32 - 250,
    // the same bits as -250.
    static inline std::uint32_t now = 0;
    static inline std::unique_ptr<Demo> demo;
};

// The calls after the backdrop (its two colours and four corners).
std::vector<GlCall> afterBackdrop(const std::vector<GlCall>& calls)
{
    // Keeps what follows the second glColor3ub, including any corner drawn after it. The two
    // colours are left out because the lower one depends on the position, which would spoil
    // comparing scenes. With fewer than two such colours the result is empty.
    std::vector<GlCall> out;
    int backdropColours = 0;
    for (const GlCall& c : calls) {
        if (c.name == "glColor3ub" && backdropColours < 2) {
            ++backdropColours;
            continue;
        }
        if (backdropColours == 2)
            out.push_back(c);
    }
    return out;
}

}   // namespace

TEST_F(TimelineTest, BackdropUpperEdgeIsFixedAndTheLowerEdgeFollowsThePosition)
{
    const struct {
        int position;
        double r, g, b;
    } cases[] = {{0, 64, 64, 196}, {43, 113, 46, 127}, {47, 118, 45, 120}, {48, 119, 44, 119}, {-1, 62, 64, 197}};
    // Position -1 is not clamped to 0: its lower colour runs slightly past that of position 0,
    // with 62 against 64 in red and 197 against 196 in blue.
    for (const auto& c : cases) {
        const auto colours = callsNamed(recordFrame(c.position, 10), "glColor3ub");
        ASSERT_GE(colours.size(), 2u) << c.position;
        EXPECT_EQ(colours[0].args, (std::vector<double>{32, 64, 128})) << c.position;
        EXPECT_EQ(colours[1].args, (std::vector<double>{c.r, c.g, c.b})) << c.position;
    }
}

TEST_F(TimelineTest, CameraCirclesTheZAxisOnceASecond)
{
    // A turn takes 1000 ms and starts at (0, 1), with x as the sine and y as the cosine: 7250 is a
    // quarter turn, (1, 0). The last clock must be read as signed: -250 is a quarter turn back,
    // (-1, 0), whereas its unsigned value would lie 46 ms into a turn.
    const struct {
        std::uint32_t clock;
        double x, y;
    } cases[] = {{7000, 0, 1}, {7250, 1, 0}, {7500, 0, -1}, {7750, -1, 0}, {std::uint32_t(-250), -1, 0}};
    for (const auto& c : cases) {
        now = c.clock - 16;
        const auto looks = callsNamed(recordFrame(12, 0), "gluLookAt");
        ASSERT_EQ(looks.size(), 1u);
        // Near, not equal, because the sine and cosine of a rounded multiple of pi miss 0 by a
        // tiny amount.
        EXPECT_NEAR(looks[0].args[0], c.x, 1e-12) << c.clock;
        EXPECT_NEAR(looks[0].args[1], c.y, 1e-12) << c.clock;
        EXPECT_EQ(looks[0].args[2], 2.0);
        EXPECT_EQ(std::vector<double>(looks[0].args.begin() + 3, looks[0].args.end()),
                  (std::vector<double>{0, 0, 0, 0, 1, 0}));
    }
}

TEST_F(TimelineTest, CreditWordsFadeInAndOutOverOnePattern)
{
    // Alpha trunc(128 sin(R pi / 128)) in its low eight bits.
    const struct {
        int row;
        // Row 32 gives 128 * 0.7071 = 90.5, cut to 90. Row 160 is past the half wave: -90.5 is cut
        // to -90, whose low eight bits are 256 - 90 = 166.
        double alpha;
    } cases[] = {{0, 0}, {32, 90}, {64, 128}, {127, 3}, {128, 0}, {160, 166}};
    for (int position : {7, 8})
        for (const auto& c : cases) {
            const auto colours = callsNamed(recordFrame(position, c.row), "glColor4ub");
            ASSERT_GE(colours.size(), 2u);
            EXPECT_EQ(colours[0].args[3], c.alpha) << position << " row " << c.row;
            EXPECT_EQ(colours[1].args[3], c.alpha) << position << " row " << c.row;
        }
}

TEST_F(TimelineTest, HelicoptersOfPosition10ArriveInTheFormationOf11)
{
    // With a spacing of 0 the frames share one clock value, so any difference between them comes
    // from position and row alone.
    now = 50000;
    const auto arriving = recordFrame(10, 128, 0);
    const auto formation = recordFrame(11, 128, 0);
    EXPECT_EQ(afterBackdrop(arriving), afterBackdrop(formation));
    const auto moves = callsNamed(formation, "glTranslatef");
    ASSERT_FALSE(moves.empty());
    // Halfway through the pattern the picture must still differ; otherwise the equality above
    // would hold without any arrival.
    EXPECT_NE(afterBackdrop(recordFrame(10, 64, 0)), afterBackdrop(formation));
}

TEST_F(TimelineTest, PositionsPastTheShowAndNegativeOnesDrawTheDefaultScene)
{
    now = 60000;
    const auto reference = afterBackdrop(recordFrame(19, 5, 0));   // the helicopter scene, odd position
    // Two empty lists would compare equal, so the reference must be shown to hold calls.
    ASSERT_FALSE(reference.empty());
    // All four are odd like 19, so they compare with a scene of the same parity. In C++ -1 % 2 is
    // -1, so a parity test written as == 1 would take the negative ones for even.
    for (int position : {49, 1001, -1, -47})
        EXPECT_EQ(afterBackdrop(recordFrame(position, 5, 0)), reference) << position;
}

TEST_F(TimelineTest, ChannelCircleThrowsEachShapeOutByItsLevel)
{
    // One channel, the circle's turn at 0 (T mod 3600 = 0): the shape sits at
    // angle 0, that is straight up on the circular variant.
    const struct {
        int position, level;
        // At 18 and 44 this is level / 128: 128 gives 1 and 127 gives 0.9921875, which a float
        // holds exactly. At 17 and 42 the shape stays in the centre whatever its level.
        double y;        // translation up (x is sin 0 = 0)
        double radius;   // the flower's baseRadius, seen as the z of its rim normals
    } cases[] = {{17, 128, 0, 1}, {18, 128, 1, 1}, {18, 127, 127 / 128.0, 0}, {42, 255, 0, 1}, {44, 128, 1, 1}};
    for (const auto& c : cases) {
        // Set again for each case, since the state outlives the frame and the level differs from
        // row to row.
        changeMusic(*demo, [&](MusicFrame& m) {
            m.channelCount = 1;
            m.channels[0].level = static_cast<std::uint8_t>(c.level);
            m.channels[0].note = 60;
            m.channels[0].instrument = 9;   // 9 * 32 = 288: blue keeps 32
        });
        // recordFrame adds 1 ms, which makes the clock 36000 = 10 * 3600 and so the turn 0.
        now = 36000 - 1;
        const auto calls = recordFrame(c.position, 0, 1);   // 1 ms: no decay
        // Looks for the shape's own colour (note, level, 32, level), so that moves[0] below is the
        // shape's translation and not one made earlier in the frame.
        std::size_t i = 0;
        while (i < calls.size() && !(calls[i].name == "glColor4ub" &&
                                     calls[i].args == std::vector<double>{60, double(c.level), 32, double(c.level)}))
            ++i;
        ASSERT_LT(i, calls.size()) << "no shape colour at " << c.position;
        std::vector<GlCall> shape(calls.begin() + i, calls.end());
        const auto moves = callsNamed(shape, "glTranslatef");
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves[0].args, (std::vector<double>{0, float(c.y), 0})) << c.position << " level " << c.level;
        const auto normals = callsNamed(shape, "glNormal3f");
        ASSERT_GT(normals.size(), 2u);
        EXPECT_EQ(normals.back().args[2], c.radius) << c.position << " level " << c.level;
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
}

TEST_F(TimelineTest, ChannelCircleWithoutChannelsDrawsNoShapesButRestoresDepthTest)
{
    // Position 45 leaves the depth test off, so finding it on afterwards proves that 46 switched
    // it on, even with no channels.
    frame(45, 0);
    const auto calls = recordFrame(46, 0);
    EXPECT_TRUE(callsNamed(calls, "glColor4ub").size() == 1u);   // only the text's colour
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(TimelineTest, DepthTestStaysOffAfter45UntilAChannelCircle)
{
    frame(45, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    frame(45, 1);
    frame(47, 0);   // a jump to a scene without a circle keeps it off
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    frame(12, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // channelCount is still 0 here: reaching the channel circle is enough, no shape is needed.
    frame(46, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(TimelineTest, BlendFunctionInForceWhenPlayedStraightThrough)
{
    const std::pair<GLint, GLint> oneDstAlpha{GL_ONE, GL_DST_ALPHA}, srcAlpha{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        oneSrcColor{GL_ONE, GL_SRC_COLOR}, circle{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR};
    // The spans run from 0 to 47 without a gap and must be drawn in this order, because a scene
    // may rely on the function an earlier one left in force.
    const struct {
        int first, last;
        std::pair<GLint, GLint> function;
    } table[] = {{0, 6, oneDstAlpha}, {7, 11, srcAlpha},     {12, 15, oneDstAlpha}, {16, 16, oneSrcColor},
                 {17, 18, circle},    {19, 25, oneDstAlpha}, {26, 32, oneSrcColor}, {33, 37, oneDstAlpha},
                 {38, 38, circle},    {39, 41, oneDstAlpha}, {42, 47, circle}};
    // Gives the circles and rings something to draw; the counts last for the whole run, as frame()
    // leaves them alone.
    changeMusic(*demo, [](MusicFrame& m) { m.channelCount = m.ringSegments = 2; });
    for (const auto& span : table)
        for (int p = span.first; p <= span.last; ++p)
            for (int row : {0, 64}) {
                frame(p, row);
                EXPECT_EQ(blendFunction(), span.function) << "position " << p;
                // No scene leaves blending off or fog on.
                EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "position " << p;
                EXPECT_FALSE(glIsEnabled(GL_FOG)) << "position " << p;
            }
}

TEST_F(TimelineTest, LevelsDecayByHalfTheFrameTimeWithinTheRingSegments)
{
    changeMusic(*demo, [](MusicFrame& m) {
        m.channelCount = 3;
        m.ringSegments = 2;   // entries 0 and 1 are visited, entry 2 is not
        for (ChannelState& e : m.channels)
            e.level = 255;
    });
    const struct {
        std::uint32_t spacing;
        int visited, beyond;
    } steps[] = {{1, 255, 255}, {20, 245, 255}, {600, 0, 255}};
    for (const auto& s : steps) {
        frame(12, 0, s.spacing);
        const MusicFrame after = demo->musicLink().musicFrame();
        EXPECT_EQ(int(after.channels[0].level), s.visited) << s.spacing << " ms";
        EXPECT_EQ(int(after.channels[1].level), s.visited) << s.spacing << " ms";
        EXPECT_EQ(int(after.channels[2].level), s.beyond) << s.spacing << " ms";
    }
}

TEST_F(TimelineTest, FrameWithoutTheTitleFontStillDrawsTheScene)
{
    // Taken out of the shared Demo and put back on the last line. Only EXPECTs stand between,
    // since an ASSERT that left early would leave later tests without the font.
    auto font = std::move(demo->impactFont);
    const auto calls = recordFrame(6, 10);
    EXPECT_FALSE(callsNamed(calls, "glNormal3f").empty());   // backdrop, ring, dinosaur
    EXPECT_EQ(callsNamed(calls, "glColor4ub").back().args, (std::vector<double>{32, 64, 128, 128}));
    demo->impactFont = std::move(font);
}

// The wave rings of positions 45 and 47 reach the screen: the scene, its
// words left out, against the same frame's backdrop alone (the same clock,
// so the same camera and light) differs in a good part of the picture.
TEST_F(TimelineTest, TheRingsOf45And47CoverPixels)
{
    const auto picture = [] {
        GLint view[4] = {};
        glGetIntegerv(GL_VIEWPORT, view);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(view[2]) * view[3] * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(view[0], view[1], view[2], view[3], GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    auto font = std::move(demo->impactFont);
    for (const int p : {45, 47})
        for (const int row : {0, 70}) {
            SCOPED_TRACE(testing::Message() << "position " << p << ", row " << row);
            frame(p, row);
            const std::vector<std::uint8_t> scene = picture();
            demo->beginFrame();   // the clock as it was: the backdrop alone
            demo->endFrame();
            const std::vector<std::uint8_t> backdrop = picture();
            ASSERT_EQ(scene.size(), backdrop.size());
            std::size_t covered = 0;
            for (std::size_t i = 0; i < scene.size(); i += 4)
                covered += std::abs(scene[i] - backdrop[i]) + std::abs(scene[i + 1] - backdrop[i + 1]) +
                                       std::abs(scene[i + 2] - backdrop[i + 2]) >
                                   24
                               ? 1
                               : 0;
            EXPECT_GT(covered, scene.size() / 4 / 20);   // more than 5 % of the picture
        }
    demo->impactFont = std::move(font);
    frame(46, 0);   // the depth test back on, as the show has it after 46
}

// The warm-up draws the later scenes one step at a time, each twice over,
// with struck channels whatever the frame's music (silent here, so a channel
// circle of its own would draw no shape), and nothing once all are drawn.
TEST_F(TimelineTest, WarmUpDrawsEachLaterSceneTwiceWithStruckChannelsThenNothing)
{
    SceneWarmUp warmUp;
    const auto step = [&] {
        glRecorder::start();
        warmUp.step(demo->effectContext());
        return callsNamed(glRecorder::stop(), "glVertex2f");
    };
    for (int position = show::fogScene; position <= show::lastPosition; ++position) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        const std::vector<GlCall> first = step();
        EXPECT_EQ(step(), first);
        if (position == show::flatCircleScene) {
            EXPECT_GE(first.size(), 8u * 102);   // a flower fan for each of 8 struck channels
        }
    }
    glRecorder::start();
    warmUp.step(demo->effectContext());
    EXPECT_TRUE(glRecorder::stop().empty());
}
