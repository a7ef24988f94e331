// SPDX-License-Identifier: MIT
// timeline.cpp -- the show: frame prologue, one scene per song position, epilogue
//
// The prologue takes the frame's one music snapshot (MusicFrame); the scene
// and every effect it calls read the clock, position, row and levels from
// there, never from the music link itself.
//
// Arithmetic follows one rule throughout: music fields and integer constants
// combine in 32-bit ints until the first constant with a decimal point, from
// there on in double; values handed to float parameters are rounded to float,
// conversions to int truncate toward zero and colour bytes keep their low
// eight bits. So ((P - 4) * 128 + R) / 32.0 has an integer numerator.
//
// OpenGL state is global and lives on from frame to frame: the blend function,
// blending, fog and the depth test stay as the last scene or effect left them.
// Each frame sets afresh only the modelview matrix, the light position and the
// current colour.
//
// Index of sections: [frame] [words] [scenes] [scene table] [channel circle]
#include "demo/demo.h"

#include "data/show_contract.h"
#include "demo/angles.h"
#include "demo/effects.h"
#include "demo/timeline.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using angles::pi;
using angles::twoPi;

constexpr float specialThanksScale = 0.45f;   // position 26's line, fitted to the view

// glColor4ub from ints: each component keeps its low eight bits.
void colour(int r, int g, int b, int a)
{
    glColor4ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b), static_cast<GLubyte>(a));
}

float f(double v) { return static_cast<float>(v); }

// A backdrop corner whose normal is its own position (GL_NORMALIZE scales it).
void backdropVertex(float x, float y, float z)
{
    glNormal3f(x, y, z);
    glVertex3f(x, y, z);
}

// What a scene draws from: what its effects draw from (the frame's music
// snapshot, the font, the meshes), and its song position and row, so every
// step animates from the same row.
struct Scene {
    const EffectContext& context;
    const MusicFrame& music;   // context.music
    int position;
    int row;

    void text(const char* word) const
    {
        if (context.font)
            context.font->drawCentered(word);
    }
    int level(int channel) const { return music.channels[channel].level; }
};

}   // namespace

// [frame]
void Demo::draw()
{
    if (graphicsReleased)
        return;   // the close handling has run: there is no context any more
    const int position = beginFrame();
    // Unsigned compare: negative positions get the default scene too.
    drawScene(effectContext(), static_cast<unsigned>(position));
    // The titles: the later scenes' states are met unseen meanwhile (a
    // capture draws every frame offline and needs none of it).
    if (!capturing && !meshesUncompiled && position >= 0 && position < show::fogScene)
        warmUp.step(effectContext());
    endFrame();
}

int Demo::beginFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    link.sampleClock();
    takeMusicFrame();   // the one read of the music state this frame
    glFrontFace(GL_CCW);

    // The light swings to and fro along x = y, in eye coordinates.
    const float lightXY = f(2 * std::cos(music.clock / 2000.0));
    const GLfloat light[] = {lightXY, lightXY, 10.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    const int position = music.position;
    drawBackdrop(position);

    // The eye circles the z axis once a second at radius 1 in the plane z = 2.
    const double phi = twoPi * (music.clock % 1000) / 1000.0;
    gluLookAt(std::sin(phi), std::cos(phi), 2.0, 0, 0, 0, 0, 1, 0);
    return position;
}

void Demo::endFrame()
{
    glFlush();
    link.decayLevels();
}

EffectContext Demo::effectContext() { return {music, impactFont.get(), dinosaur, helicopter}; }

// Fixed in front of the eye, 150 units away and larger than the view. The
// lower edge goes from (64, 64, 196) at position 0 to (118, 45, 120) at 47 and
// stays the current colour for the scene (position 43 draws with it).
void drawBackdrop(int position)
{
    const int p = position;
    glBegin(GL_QUADS);
    glColor3ub(32, 64, 128);
    backdropVertex(300, 200, -150);
    backdropVertex(-300, 200, -150);
    glColor3ub(static_cast<GLubyte>(static_cast<int>(p * 92 / 80.0 + 64.0)),
               static_cast<GLubyte>(static_cast<int>(64.0 - p * 32 / 80.0)),
               static_cast<GLubyte>(static_cast<int>(196.0 - p * 128 / 80.0)));
    backdropVertex(-300, -200, -150);
    backdropVertex(300, -200, -150);
    glEnd();
}

namespace {

// [words]
// The titles and most credits: one word, after an ornament in a colour of its own.

struct Colour {
    int r, g, b, a;
};
constexpr int rowAlpha = -1;   // Colour::a: the row is the alpha (the titles rise out of nothing)

enum class Ornament { None, Pulsing, FlowerA, FlowerC, FlowerB, WaveRing };

constexpr GLenum keepBlend = GL_ZERO;   // WordScene::blendSource: no blend function of its own

struct WordScene {
    int position;
    GLenum blendSource, blendDestination;   // a blend function set first, unless keepBlend
    Ornament ornament;
    Colour ornamentColour;       // the ornament's; unused without one
    int baseRadius;              // a flower's base radius, or a wave ring's lobes
    float widthFactor, radius;   // a wave ring's
    Colour wordColour;
    const char* word;   // drawn by the pulsing title, or centred after the ornament
};

// One word scene a row, its columns lined up: the formatter would break the rows.
// clang-format off
constexpr WordScene wordScenes[] = {
//   at  blend source  destination    ornament            its colour            base  width  radius  word colour                  word
    { 0, GL_ONE,       GL_DST_ALPHA,  Ornament::Pulsing,  {},                   0,    0,     0,      {32, 64, 192, rowAlpha},     "quandrel"},
    { 1, keepBlend,    GL_ZERO,       Ornament::Pulsing,  {},                   0,    0,     0,      {32, 192, 64, rowAlpha},     "presents:"},
    { 2, keepBlend,    GL_ZERO,       Ornament::Pulsing,  {},                   0,    0,     0,      {64, 192, 32, rowAlpha},     "tavi"},
    { 3, keepBlend,    GL_ZERO,       Ornament::Pulsing,  {},                   0,    0,     0,      {192, 32, 64, rowAlpha},     "rulk"},
    {29, keepBlend,    GL_ZERO,       Ornament::FlowerA,  {196, 128, 0, 128},   2,    0,     0,      {0, 128, 64, 128},           "greetings to:"},
    {30, keepBlend,    GL_ZERO,       Ornament::WaveRing, {192, 128, 64, 128},  4,    3.0f,  2.0f,   {0, 64, 128, 128},           "glimmet"},
    {31, keepBlend,    GL_ZERO,       Ornament::FlowerC,  {0, 128, 192, 128},   2,    0,     0,      {128, 0, 64, 128},           "rakk"},
    {32, keepBlend,    GL_ZERO,       Ornament::WaveRing, {32, 192, 128, 128},  8,    2.0f,  2.0f,   {128, 192, 16, 128},         "nuq"},
    {35, keepBlend,    GL_ZERO,       Ornament::FlowerA,  {128, 128, 0, 128},   3,    0,     0,      {0, 0, 192, 128},            "VOLTEMAR"},
    {36, keepBlend,    GL_ZERO,       Ornament::WaveRing, {0, 64, 128, 128},    8,    2.0f,  2.0f,   {192, 128, 0, 128},          "SELUNDA"},
    {37, keepBlend,    GL_ZERO,       Ornament::FlowerA,  {64, 192, 128, 128},  2,    0,     0,      {192, 0, 64, 128},           "TARNOWIKS"},
};
// clang-format on

void setColour(const Colour& c, int row) { colour(c.r, c.g, c.b, c.a == rowAlpha ? row : c.a); }

void wordScene(const Scene& s)
{
    const auto* w = std::find_if(std::begin(wordScenes), std::end(wordScenes),
                                 [&](const WordScene& candidate) { return candidate.position == s.position; });
    if (w == std::end(wordScenes))
        return;
    if (w->blendSource != keepBlend)
        glBlendFunc(w->blendSource, w->blendDestination);
    switch (w->ornament) {
    case Ornament::Pulsing:
        setColour(w->wordColour, s.row);
        drawPulsingTitle(s.context, w->word);
        return;
    case Ornament::FlowerA:
        setColour(w->ornamentColour, s.row);
        drawFlowerA(s.context, w->baseRadius);
        break;
    case Ornament::FlowerB:
        setColour(w->ornamentColour, s.row);
        drawFlowerB(s.context, w->baseRadius);
        break;
    case Ornament::FlowerC:
        setColour(w->ornamentColour, s.row);
        drawFlowerC(s.context, w->baseRadius);
        break;
    case Ornament::WaveRing:
        setColour(w->ornamentColour, s.row);
        drawWaveRing(s.context, w->baseRadius, w->widthFactor, w->radius);
        break;
    case Ornament::None:
        break;
    }
    setColour(w->wordColour, s.row);
    s.text(w->word);
}

// [scenes]
// The scenes with steps of their own, in the order of the song.

// 4, 5: the dinosaur comes out of the black fog, 1/32 unit per row.
void dinosaurOutOfTheFog(const Scene& s)
{
    drawChannelRing(s.context);
    glEnable(GL_FOG);
    glDisable(GL_BLEND);
    glScalef(0.5f, 0.5f, 0.5f);
    glTranslatef(0, 0, f(((s.position - show::fogScene) * 128 + s.row) / 32.0 - 8.0));
    drawDinosaur(s.context);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
}

// 6: the dinosaur at half size, the production's name above it.
void dinosaurAndName(const Scene& s)
{
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_DST_ALPHA);
    drawChannelRing(s.context);
    glScalef(0.5f, 0.5f, 0.5f);
    drawDinosaur(s.context);
    glEnable(GL_BLEND);
    glTranslatef(0, 1, 2);
    colour(32, 64, 128, 128);
    s.text("tavi rulk");
}

// Two credit words of 7 and 8, one above on the side x, one below on the
// other, fading in and out once over a 128-row pattern.
void fadingCredits(const Scene& s, float x, Colour upper, const char* upperWord, Colour lower, const char* lowerWord)
{
    const int alpha = static_cast<int>(128.0 * std::sin(s.row * pi / 128.0));
    glPushMatrix();
    glTranslatef(x, 1.25f, 0);
    colour(upper.r, upper.g, upper.b, alpha);
    s.text(upperWord);
    glTranslatef(-1.5f * x, -2.5f, 0);
    colour(lower.r, lower.g, lower.b, alpha);
    s.text(lowerWord);
    glPopMatrix();
}

// 7: "code:" and the coder; a helicopter flies in from the depth.
void codeCredits(const Scene& s)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fadingCredits(s, -2, {64, 128, 192, 0}, "code:", {192, 64, 128, 0}, "quorvadel");
    glTranslatef(0, 0, static_cast<float>(s.row - 128));
    glRotatef(-75, 1, 0, 0);
    drawHelicopter(s.context);
}

// 8: "music:" and the musician; the helicopter turns half a turn.
void musicCredits(const Scene& s)
{
    fadingCredits(s, 2, {192, 128, 64, 0}, "music:", {64, 255, 64, 0}, "taskel");
    glRotatef(f(s.row * 180 / 128.0), 0, 1, 0);
    glRotatef(-75, 1, 0, 0);
    drawHelicopter(s.context);
}

// 9: the helicopter turns the second half.
void helicopterTurns(const Scene& s)
{
    glRotatef(f(s.row * 180 / 128.0 + 180.0), 0, 1, 0);
    glRotatef(-75, 1, 0, 0);
    drawHelicopter(s.context);
}

// 10, 11: three helicopters in formation; at 10 the outer two fly in, `away`
// rows from their places (none at row 128 and at 11).
void formation(const Scene& s, int away)
{
    glRotatef(-75, 1, 0, 0);
    drawHelicopter(s.context);
    glTranslatef(f(-3.0 - away * 100 / 128.0), 1.5f, f(-1.0 - away / 8.0));
    drawHelicopter(s.context);
    glTranslatef(f(away * 200 / 128.0 + 6.0), 0, 0);
    drawHelicopter(s.context);
}
void helicoptersFlyIn(const Scene& s) { formation(s, 128 - s.row); }
void helicoptersInFormation(const Scene& s) { formation(s, 0); }

// One to three wave rings pulsing with the kick, the snare and the hats; the
// second and third turn with the row, each a hair in front of the one before.
// widen (position 15) adds R / 4.0 to every radius.
void waveRings(const Scene& s, int count, bool widen)
{
    const auto radius = [&](int channel, double base) {
        double r = s.level(channel) / 255.0 + base;
        if (widen)
            r += s.row / 4.0;
        return f(r);
    };
    colour(32, 64, 128, 128);
    drawWaveRing(s.context, 5, 2.0f, radius(show::channelKick, 1.0));
    if (count < 2)
        return;
    glTranslatef(0, 0, 0.01f);
    glRotatef(static_cast<float>(-s.row), 0, 0, 1);
    colour(128, 64, 32, 128);
    drawWaveRing(s.context, 3, 2.0f, radius(show::channelSnare, 1.0));
    if (count < 3)
        return;
    glTranslatef(0, 0, 0.01f);
    glRotatef(static_cast<float>(-s.row), 0, 0, 1);
    colour(32, 128, 64, 128);
    drawWaveRing(s.context, 8, 3.0f, radius(show::channelHats, 1.5));
}

// 12, 39: the first ring, after the blend function it needs.
void oneWaveRing(const Scene& s)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_DST_ALPHA);
    waveRings(s, 1, false);
}
void twoWaveRings(const Scene& s) { waveRings(s, 2, false); }     // 13, 40
void threeWaveRings(const Scene& s) { waveRings(s, 3, false); }   // 14, 41

// 15: the three rings widen with the row and a flower grows out of the centre.
void ringsAndGrowingFlower(const Scene& s)
{
    waveRings(s, 3, true);
    glTranslatef(0, 0, 0.01f);
    glScalef(f(s.row / 32.0), f(s.row / 32.0), f(s.row / 32.0));
    colour(196, 128, 0, 128);
    drawFlowerA(s.context, 3);
}

// 16: a flower of the third kind.
void flower(const Scene& s)
{
    glBlendFunc(GL_ONE, GL_SRC_COLOR);
    colour(128, 196, 0, 128);
    drawFlowerC(s.context, 3);
}

void channelCircle(const Scene& s);

// 46: the channel circle of small wave rings behind "wobbly bobbly".
void wobblyBobbly(const Scene& s)
{
    channelCircle(s);
    glDisable(GL_BLEND);
    colour(96, 128, 196, 128);
    s.text("wobbly bobbly");
    glEnable(GL_BLEND);
}

// 21: a still camera; the dinosaur turns from -15° to +15°.
void dinosaurTurns(const Scene& s)
{
    glDisable(GL_BLEND);
    glLoadIdentity();
    gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
    glRotatef(f(s.row * 30.0 / 128.0 - 15.0), 0, 1, 0);
    drawDinosaur(s.context);
    glEnable(GL_BLEND);
}

// 22, 23: the camera rises (from eyeLift, on the eyeZ side) while the
// dinosaur turns back; a helicopter flies above it, heliZ + R units along z.
void dinosaurAndHelicopter(const Scene& s, double eyeLift, double eyeZ, int heliZ)
{
    glDisable(GL_BLEND);
    glLoadIdentity();
    gluLookAt(0, s.row / 127.0 + eyeLift, eyeZ, 0, 0, 0, 0, 1, 0);
    glRotatef(f(15.0 - s.row * 30.0 / 127.0), 0, 1, 0);
    drawDinosaur(s.context);
    glTranslatef(0, 2.5f, static_cast<float>(s.row + heliZ));
    glRotatef(-80, 1, 0, 0);
    drawHelicopter(s.context);
    glEnable(GL_BLEND);
}
void helicopterComesIn(const Scene& s) { dinosaurAndHelicopter(s, 0.0, 3, -127); }   // 22
void helicopterFliesOff(const Scene& s) { dinosaurAndHelicopter(s, 1.0, -3, 0); }    // 23

// 26: "special thanks to:" over the second flower. The line is scaled to
// fit the view: at the size of the other words it is wider than the view,
// and no phase of the camera's orbit shows it whole.
void specialThanks(const Scene& s)
{
    glBlendFunc(GL_ONE, GL_SRC_COLOR);
    colour(128, 64, 128, 128);
    drawFlowerB(s.context, 2);
    colour(32, 64, 128, 128);
    glScalef(specialThanksScale, specialThanksScale, specialThanksScale);
    s.text("special thanks to:");
}

// 27: a credit beside the half-size dinosaur.
void creditBesideTheDinosaur(const Scene& s)
{
    glPushMatrix();
    glScalef(0.5f, 0.5f, 0.5f);
    glDisable(GL_BLEND);
    drawDinosaur(s.context);
    glEnable(GL_BLEND);
    glPopMatrix();
    glTranslatef(-2, 1, 0);
    colour(128, 196, 255, 128);
    s.text("Dorfen");
}

// 28: a credit beside the helicopter.
void creditBesideTheHelicopter(const Scene& s)
{
    glRotatef(-80, 1, 0, 0);
    drawHelicopter(s.context);
    glRotatef(80, 1, 0, 0);
    glTranslatef(2, -1, 0);
    colour(64, 128, 196, 128);
    s.text("Yoso");
}

// 43: a flower in the backdrop's lower-edge colour, which is still current,
// and the half-size dinosaur swelling with each snare hit.
void swellingDinosaur(const Scene& s)
{
    drawFlowerA(s.context, 3);
    const float scale = f(s.level(show::channelSnare) / 255.0 + 1.0);
    glScalef(scale, scale, scale);
    glScalef(0.5f, 0.5f, 0.5f);
    glDisable(GL_BLEND);
    drawDinosaur(s.context);
    glEnable(GL_BLEND);
}

// A wave ring whose second edge is the inner one (widthFactor below 1):
// its strip winds clockwise seen from the eye, so it is drawn with that
// winding as its front face, and the front face is CCW again afterwards.
void innerEdgeWaveRing(const EffectContext& context, int lobes, float widthFactor, float radius)
{
    glFrontFace(GL_CW);
    drawWaveRing(context, lobes, widthFactor, radius);
    glFrontFace(GL_CCW);
}

// 45: "two final words:" before two crossed, stretched wave rings, each
// between the radii 1 and 2.
void twoFinalWords(const Scene& s)
{
    colour(196, 128, 96, 128);
    s.text("two final words:");
    glDisable(GL_DEPTH_TEST);   // stays off until the next channel circle
    glTranslatef(0, 0, -2);
    colour(192, 0, 128, 128);
    glPushMatrix();
    glScalef(0.5f, 1.5f, 1.0f);
    innerEdgeWaveRing(s.context, 4, 0.5f, 2.0f);
    glPopMatrix();
    glScalef(1.5f, 0.5f, 1.0f);
    innerEdgeWaveRing(s.context, 4, 0.5f, 2.0f);
}

// 47: a seven-lobe wave ring between the radii 1.5 and 2 (a ring of one
// radius would have no area); "the end" turns half a turn.
void theEnd(const Scene& s)
{
    colour(64, 192, 128, 128);
    innerEdgeWaveRing(s.context, 7, 0.75f, 2.0f);
    colour(192, 128, 92, 128);
    glRotatef(f(s.row * 180 / 127.0), 0, 1, 0);
    s.text("the end");
}

// 19, 20, 24, 25, 33, 34 and every position past the last scene.
void helicopterScene(const Scene& s) { drawHelicopterScene(s.context); }

// [scene table]
// The steps of each song position, one position a line (the line comments
// keep the formatter from joining them).
using SceneSteps = void (*)(const Scene&);
constexpr SceneSteps sceneTable[show::positions] = {
    wordScene,                   // 0  intro: "quandrel"
    wordScene,                   // 1  "presents:"
    wordScene,                   // 2  "tavi"
    wordScene,                   // 3  "rulk"
    dinosaurOutOfTheFog,         // 4  build: the dinosaur out of the fog
    dinosaurOutOfTheFog,         // 5
    dinosaurAndName,             // 6
    codeCredits,                 // 7  the beat: "code:"
    musicCredits,                // 8  "music:"
    helicopterTurns,             // 9
    helicoptersFlyIn,            // 10
    helicoptersInFormation,      // 11
    oneWaveRing,                 // 12
    twoWaveRings,                // 13
    threeWaveRings,              // 14
    ringsAndGrowingFlower,       // 15 the rings widen
    flower,                      // 16
    channelCircle,               // 17 flat
    channelCircle,               // 18
    helicopterScene,             // 19
    helicopterScene,             // 20
    dinosaurTurns,               // 21
    helicopterComesIn,           // 22
    helicopterFliesOff,          // 23
    helicopterScene,             // 24
    helicopterScene,             // 25
    specialThanks,               // 26 breakdown: "special thanks to:"
    creditBesideTheDinosaur,     // 27
    creditBesideTheHelicopter,   // 28
    wordScene,                   // 29 "greetings to:"
    wordScene,                   // 30
    wordScene,                   // 31
    wordScene,                   // 32
    helicopterScene,             // 33
    helicopterScene,             // 34 the rebuild
    wordScene,                   // 35
    wordScene,                   // 36
    wordScene,                   // 37
    channelCircle,               // 38 finale
    oneWaveRing,                 // 39
    twoWaveRings,                // 40
    threeWaveRings,              // 41
    channelCircle,               // 42 flat
    swellingDinosaur,            // 43
    channelCircle,               // 44 with the third flower
    twoFinalWords,               // 45
    wobblyBobbly,                // 46 a circle of wave rings
    theEnd,                      // 47 ending
};
static_assert(sceneTable[show::fogScene] == dinosaurOutOfTheFog &&
              sceneTable[show::fogScene + 1] == dinosaurOutOfTheFog);
static_assert(sceneTable[show::widenedRingsScene] == ringsAndGrowingFlower);
static_assert(sceneTable[show::flatCircleScene] == channelCircle &&
              sceneTable[show::flatCircleReturn] == channelCircle);
static_assert(sceneTable[show::swellingDinosaurScene] == swellingDinosaur);
static_assert(sceneTable[show::flowerCircleScene] == channelCircle);
static_assert(sceneTable[show::waveCircleScene] == wobblyBobbly);
static_assert(sceneTable[show::endingStart] == theEnd);

}   // namespace

void drawScene(const EffectContext& context, unsigned position)
{
    const Scene scene{context, context.music, static_cast<int>(position), context.music.row};
    if (position > static_cast<unsigned>(show::lastPosition))
        helicopterScene(scene);
    else
        sceneTable[position](scene);
}

namespace {

// [channel circle]
// One small shape per channel around a circle that turns once every 3.6 s,
// pushed out from the centre by the channel's level: a channel struck on this
// row (level 255) sits about two units out with a shape of baseRadius 1, and
// slides back to the centre as its level decays (baseRadius 0 below 128).
// Positions 17 and 42 are flat (the shapes move along x only); 46 draws wave
// rings 2 units deeper. The depth test is off while the shapes are drawn and
// on again afterwards, which also ends the depth-less stretch after 45.
void channelCircle(const Scene& s)
{
    const bool flat = s.position == show::flatCircleScene || s.position == show::flatCircleReturn;
    const bool waves = s.position == show::waveCircleScene;

    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    const float psi = f(twoPi * (s.music.clock % 3600) / 3600.0);
    if (waves) {
        glPushMatrix();
        glTranslatef(0, 0, -2);
    }
    // The tick capture keeps channelCount within the channels; the clamp
    // only guards the array.
    const int n = std::clamp(s.music.channelCount, 0, 64);
    for (int k = n - 1; k >= 0; --k) {
        const ChannelState& entry = s.music.channels[k];
        const int level = entry.level;
        const int note = entry.note;
        const int instrument = entry.instrument;
        colour(note, level, instrument * 32, level);
        glPushMatrix();
        const double theta = (2 * k * pi) / n - psi;
        const double rho = level / 128.0;
        glTranslatef(f(std::sin(theta) * rho), flat ? 0.0f : f(std::cos(theta) * rho), 0);
        const int baseRadius = static_cast<int>(std::lround(level / 255.0));
        if (waves)
            drawWaveRing(s.context, 3, 0.5f, f(level / 255.0 + 0.5));
        else if (s.position == show::flowerCircleScene)
            drawFlowerC(s.context, baseRadius);
        else
            drawFlowerB(s.context, baseRadius);
        glPopMatrix();
    }
    if (waves)
        glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

}   // namespace
