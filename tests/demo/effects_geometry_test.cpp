// SPDX-License-Identifier: MIT
// effects_geometry_test.cpp -- channel ring, wave ring and flowers, as fed back by GL
#include "effects_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace {

constexpr double pi = std::numbers::pi;

double radiusOf(const FedVertex& v) { return std::hypot(v.x, v.y); }

// Degrees in [-0.5, 359.5).
double degreesOf(const FedVertex& v)
{
    double d = std::atan2(v.y, v.x) * 180.0 / pi;
    if (d < -0.5)
        d += 360.0;
    return d;
}

std::tuple<int, int, int, int> byteColour(const FedVertex& v)
{
    auto b = [](float c) { return static_cast<int>(std::lround(c * 255.0f)); };
    return {b(v.r), b(v.g), b(v.b), b(v.a)};
}

void setChannel(Demo& d, int i, int note, int level, int instrument)
{
    changeMusic(d, [&](MusicFrame& m) {
        m.channels[i].note = static_cast<std::uint8_t>(note);
        m.channels[i].level = static_cast<std::uint8_t>(level);
        m.channels[i].instrument = static_cast<std::uint8_t>(instrument);
    });
}

void setRing(Demo& d, int channels, int segments)
{
    changeMusic(d, [&](MusicFrame& m) {
        m.channelCount = channels;
        m.ringSegments = segments;
    });
}

void setClock(Demo& d, std::int32_t ms)
{
    changeMusic(d, [&](MusicFrame& m) { m.clock = ms; });
}

}   // namespace

// Each channel gives one band, coloured (note, level, instrument·32 mod 256,
// level), covering its share of the circle in whole degrees from its start,
// between the radii 1 + n/255 − v/510 and 1 + n/255 − v/1020.
TEST_F(EffectsTest, ChannelRingDrawsOneBandPerChannel)
{
    struct Case {
        int segments;
        int trianglesPerBand;   // two per degree step, minus two
    } const cases[] = {{4, 180}, {7, 102}, {3, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ringSegments " + std::to_string(c.segments));
        setRing(*demo, 3, c.segments);
        setChannel(*demo, 0, 0, 255, 1);
        setChannel(*demo, 1, 127, 128, 9);
        setChannel(*demo, 2, 255, 60, 7);
        glFrontFace(GL_CW);
        const Feedback fb = capture([] { drawChannelRing(effects()); });
        ASSERT_FALSE(fb.overflow);

        std::map<std::tuple<int, int, int, int>, std::vector<FedVertex>> bands;
        std::map<std::tuple<int, int, int, int>, int> triangles;
        for (const auto& t : fb.triangles) {
            ++triangles[byteColour(t[0])];
            for (const FedVertex& v : t)
                bands[byteColour(t[0])].push_back(v);
        }
        ASSERT_EQ(bands.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ChannelState& e = demo->frameMusic().channels[i];
            const int n = e.note, v = e.level, s = e.instrument;
            const auto colour = std::make_tuple(n, v, (s * 32) & 255, v);
            SCOPED_TRACE("channel " + std::to_string(i));
            ASSERT_EQ(triangles[colour], c.trianglesPerBand);
            const double start = 360.0 * i / c.segments, end = 360.0 * (i + 1) / c.segments;
            const double inner = 1 + n / 255.0 - v / 510.0, outer = 1 + n / 255.0 - v / 1020.0;
            double lowest = 1e9, highest = -1e9;
            for (const FedVertex& p : bands[colour]) {
                double d = degreesOf(p);
                if (i > 0 && d < 1.0)
                    d += 360.0;   // the end of the last band lands on 0°
                lowest = std::min(lowest, d);
                highest = std::max(highest, d);
                const double r = radiusOf(p);
                EXPECT_TRUE(std::abs(r - inner) < 2e-3 || std::abs(r - outer) < 2e-3) << r;
            }
            EXPECT_NEAR(lowest, start, 1e-3);
            EXPECT_LE(highest, end + 1e-3);
            EXPECT_GT(highest, end - 1.0);
        }
        GLint frontFace;
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_NEAR(colour[0] * 255, 255, 0.01);
        EXPECT_NEAR(colour[1] * 255, 60, 0.01);
        EXPECT_NEAR(colour[2] * 255, 224, 0.01);
        EXPECT_NEAR(colour[3] * 255, 60, 0.01);
    }
}

TEST_F(EffectsTest, ChannelRingDrawsNothingWithoutChannelsOrSegments)
{
    struct Case {
        int channels, segments;
    } const cases[] = {{0, 4}, {3, 0}, {3, -2}, {-5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.segments) + " segments");
        setRing(*demo, c.channels, c.segments);
        for (int i = 0; i < 3; ++i)
            setChannel(*demo, i, 100, 200, 3);
        const Feedback fb = capture([] { drawChannelRing(effects()); });
        EXPECT_TRUE(fb.triangles.empty());
        EXPECT_TRUE(fb.points.empty());
        EXPECT_EQ(fb.lines, 0);
    }
    // Without channels the current colour is not touched.
    changeMusic(*demo, [](MusicFrame& m) { m.channelCount = 0; });
    glColor4ub(1, 2, 3, 4);
    drawChannelRing(effects());
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0] * 255, 1, 0.01);
    EXPECT_NEAR(colour[3] * 255, 4, 0.01);
}

// More channels than entries must not read past the snapshot.
TEST_F(EffectsTest, ChannelRingStopsAtTheLastEntry)
{
    setRing(*demo, 1000, 64);
    for (int i = 0; i < 64; ++i)
        setChannel(*demo, i, 10, 255, 1);
    const Feedback fb = capture([] { drawChannelRing(effects()); });
    ASSERT_FALSE(fb.overflow);
    EXPECT_EQ(fb.triangles.size(), 64u * (2 * 6 - 2));   // 360/64 = 5.6: six steps each
}

TEST_F(EffectsTest, ChannelRingBandOfLevelZeroHasNoWidth)
{
    setRing(*demo, 1, 2);
    setChannel(*demo, 0, 100, 0, 2);
    const Feedback fb = capture([] { drawChannelRing(effects()); });
    ASSERT_EQ(fb.triangles.size(), 2u * 181 - 2);
    for (const auto& t : fb.triangles) {
        EXPECT_NEAR(signedArea(t), 0.0, 1e-6);
        for (const FedVertex& v : t)
            EXPECT_NEAR(radiusOf(v), 1 + 100 / 255.0, 2e-3);
    }
}

// 361 angle steps, two vertices each: 720 triangles between the two wavy
// circles w + radius and w + radius·widthFactor. Facing follows widthFactor.
TEST_F(EffectsTest, WaveRingFacesByWidthFactor)
{
    // A strip of no area has no facing to test: its triangles only get checked flat.
    struct Case {
        float widthFactor;
        bool flat;
        std::size_t front, back;   // triangles left when culling back or front faces
    } const cases[] = {{1.5f, false, 720, 0}, {1.0f, true, 0, 0}, {0.5f, false, 0, 720}};
    const int lobes = 5;
    const float radius = 2.5f;   // both edges stay clear of the centre
    setClock(*demo, 1250);       // phase 0.25 of the second
    for (const Case& c : cases) {
        SCOPED_TRACE("widthFactor " + std::to_string(c.widthFactor));
        const auto draw = [&] { drawWaveRing(effects(), lobes, c.widthFactor, radius); };

        const Feedback all = capture(draw);
        ASSERT_EQ(all.triangles.size(), 720u);
        std::size_t onInner = 0, onOuter = 0;
        for (const auto& t : all.triangles) {
            if (c.flat) {
                EXPECT_NEAR(signedArea(t), 0.0, 1e-5);
            }
            for (const FedVertex& v : t) {
                const double theta = std::atan2(v.y, v.x);
                const double w = std::sin(2 * pi * 0.25 + lobes * theta);
                const double r = radiusOf(v);
                const bool first = std::abs(r - (w + radius)) < 3e-3;
                const bool second = std::abs(r - (w + radius * c.widthFactor)) < 3e-3;
                EXPECT_TRUE(first || second) << "vertex at " << theta << " radius " << r;
                onInner += first;
                onOuter += second;
            }
        }
        EXPECT_GT(onInner, 700u);
        EXPECT_GT(onOuter, 700u);

        if (c.flat)
            continue;
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        EXPECT_EQ(capture(draw).triangles.size(), c.front);
        glCullFace(GL_FRONT);
        EXPECT_EQ(capture(draw).triangles.size(), c.back);
        glCullFace(GL_BACK);
        glDisable(GL_CULL_FACE);
    }
}

// A fan of 102 vertices: the centre and 101 rim vertices, the last on the
// first, around baseRadius.
TEST_F(EffectsTest, FlowersAreClosedFansAroundTheBaseRadius)
{
    using Flower = void (*)(const EffectContext&, int);
    const Flower flowers[] = {drawFlowerA, drawFlowerB, drawFlowerC};
    setClock(*demo, 3700);
    for (const Flower flower : flowers) {
        const Feedback fb = capture([&] { flower(effects(), 3); });
        ASSERT_EQ(fb.triangles.size(), 100u);
        for (const auto& t : fb.triangles) {
            EXPECT_NEAR(radiusOf(t[0]), 0.0, 1e-4);   // every triangle starts at the centre
            for (int k = 1; k < 3; ++k) {
                EXPECT_GT(radiusOf(t[k]), 3 - 2.0);
                EXPECT_LT(radiusOf(t[k]), 3 + 2.0);
            }
            EXPECT_GT(signedArea(t), 0.0);
        }
        const FedVertex& first = fb.triangles.front()[1];
        const FedVertex& last = fb.triangles.back()[2];
        EXPECT_NEAR(first.x, last.x, 1e-4);
        EXPECT_NEAR(first.y, last.y, 1e-4);
        EXPECT_NEAR(degreesOf(first), 0.0, 1e-3);
    }
}

// Around radius 0 the rim of flower B passes through the centre: some of its
// triangles turn over.
TEST_F(EffectsTest, FlowerBOfRadiusZeroFoldsThroughTheCentre)
{
    setClock(*demo, 1000);
    const Feedback fb = capture([] { drawFlowerB(effects(), 0); });
    ASSERT_EQ(fb.triangles.size(), 100u);
    std::size_t forward = 0, turned = 0;
    for (const auto& t : fb.triangles) {
        forward += signedArea(t) > 1e-9;
        turned += signedArea(t) < -1e-9;
    }
    EXPECT_GT(forward, 0u);
    EXPECT_GT(turned, 0u);
}
