// timeline.cpp -- the show: frame prologue, one scene per song position, epilogue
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
// Index of sections: [prologue] [scenes] [channel circle]
#include "demo/demo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr unsigned lastScene = 47;
constexpr auto relaxed = std::memory_order_relaxed;

// glColor4ub from ints: each component keeps its low eight bits.
void color(int r, int g, int b, int a)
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

} // namespace

void Demo::draw()
{
    if (graphicsReleased)
        return;   // the close handling has run: there is no context any more
    if (capture)
        capture->beforeFrame();   // virtual clocks to this frame's time, due music ticks run

    // [prologue]
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    sampleClock();
    glFrontFace(GL_CCW);

    // The light swings to and fro along x = y, in eye coordinates.
    const float lightXY = f(2 * std::cos(clockNow / 2000.0));
    const GLfloat light[] = {lightXY, lightXY, 10.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    const int position = songPosition.load(relaxed);
    drawBackdrop(position);

    // The eye circles the z axis once a second at radius 1 in the plane z = 2.
    const double phi = twoPi * (clockNow % 1000) / 1000.0;
    gluLookAt(std::sin(phi), std::cos(phi), 2.0, 0, 0, 0, 0, 1, 0);

    // Unsigned compare: negative positions get the default scene too.
    drawScene(static_cast<unsigned>(position));

    glFlush();
    decayLevels();
    if (capture)
        capture->afterDraw();     // read back before the swap
}

// Fixed in front of the eye, 150 units away and larger than the view. The
// lower edge goes from (64, 64, 196) at position 0 to (118, 45, 120) at 47 and
// stays the current colour for the scene (position 43 draws with it).
void Demo::drawBackdrop(int position)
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

void Demo::drawText(const char* text)
{
    if (impactFont)
        impactFont->drawCentered(text);
}

// [scenes]
// R is read once: every step of a scene animates from the same row.
void Demo::drawScene(unsigned position)
{
    if (position > lastScene) {
        drawHelicopterScene();
        return;
    }
    const int p = static_cast<int>(position);
    const int row = songRow.load(relaxed);
    // The credit words of 7 and 8 fade in and out once over a 128-row pattern.
    const auto fade = [row] { return static_cast<int>(128.0 * std::sin(row * pi / 128.0)); };
    const auto level = [this](int k) { return static_cast<int>(ChannelSnapshot[k].level.load(relaxed)); };

    switch (p) {
    case 0:
        glBlendFunc(GL_ONE, GL_DST_ALPHA);
        color(32, 64, 192, row);
        drawPulsingTitle("quandrel");
        break;
    case 1:
        color(32, 192, 64, row);
        drawPulsingTitle("presents:");
        break;
    case 2:
        color(64, 192, 32, row);
        drawPulsingTitle("tavi");
        break;
    case 3:
        color(192, 32, 64, row);
        drawPulsingTitle("rulk");
        break;
    case 4:
    case 5:
        // The dinosaur comes out of the fog, 1/32 unit per row.
        drawChannelRing();
        glEnable(GL_FOG);
        glDisable(GL_BLEND);
        glScalef(0.5f, 0.5f, 0.5f);
        glTranslatef(0, 0, f(((p - 4) * 128 + row) / 32.0 - 8.0));
        drawDinosaur();
        glDisable(GL_FOG);
        glEnable(GL_BLEND);
        break;
    case 6:
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_DST_ALPHA);
        drawChannelRing();
        glScalef(0.5f, 0.5f, 0.5f);
        drawDinosaur();
        glEnable(GL_BLEND);
        glTranslatef(0, 1, 2);
        color(32, 64, 128, 128);
        drawText("tavi rulk");
        break;
    case 7: {
        const int alpha = fade();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glPushMatrix();
        glTranslatef(-2, 1.25f, 0);
        color(64, 128, 192, alpha);
        drawText("code:");
        glTranslatef(3, -2.5f, 0);
        color(192, 64, 128, alpha);
        drawText("quorvadel");
        glPopMatrix();
        glTranslatef(0, 0, static_cast<float>(row - 128));
        glRotatef(-75, 1, 0, 0);
        drawHelicopter();
        break;
    }
    case 8: {
        const int alpha = fade();
        glPushMatrix();
        glTranslatef(2, 1.25f, 0);
        color(192, 128, 64, alpha);
        drawText("music:");
        glTranslatef(-3, -2.5f, 0);
        color(64, 255, 64, alpha);
        drawText("taskel");
        glPopMatrix();
        glRotatef(f(row * 180 / 128.0), 0, 1, 0);
        glRotatef(-75, 1, 0, 0);
        drawHelicopter();
        break;
    }
    case 9:
        glRotatef(f(row * 180 / 128.0 + 180.0), 0, 1, 0);
        glRotatef(-75, 1, 0, 0);
        drawHelicopter();
        break;
    case 10:
        // Two more helicopters fly in; at row 128 they stand as in 11.
        glRotatef(-75, 1, 0, 0);
        drawHelicopter();
        glTranslatef(f(-3.0 - (128 - row) * 100 / 128.0), 1.5f, f(-1.0 - (128 - row) / 8.0));
        drawHelicopter();
        glTranslatef(f((128 - row) * 200 / 128.0 + 6.0), 0, 0);
        drawHelicopter();
        break;
    case 11:
        glRotatef(-75, 1, 0, 0);
        drawHelicopter();
        glTranslatef(-3, 1.5f, -1);
        drawHelicopter();
        glTranslatef(6, 0, 0);
        drawHelicopter();
        break;
    case 12:
    case 39:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_DST_ALPHA);
        drawWaveRings(1, row, false);
        break;
    case 13:
    case 40:
        drawWaveRings(2, row, false);
        break;
    case 14:
    case 41:
        drawWaveRings(3, row, false);
        break;
    case 15:
        drawWaveRings(3, row, true);
        glTranslatef(0, 0, 0.01f);
        glScalef(f(row / 32.0), f(row / 32.0), f(row / 32.0));
        color(196, 128, 0, 128);
        drawFlowerA(3);
        break;
    case 16:
        glBlendFunc(GL_ONE, GL_SRC_COLOR);
        color(128, 196, 0, 128);
        drawFlowerC(3);
        break;
    case 17:
    case 18:
    case 38:
    case 42:
    case 44:
    case 46:
        drawChannelCircle(p);
        if (p == 46) {
            glDisable(GL_BLEND);
            color(96, 128, 196, 128);
            drawText("wobbly bobbly");
            glEnable(GL_BLEND);
        }
        break;
    case 21:
        glDisable(GL_BLEND);
        glLoadIdentity();
        gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
        glRotatef(f(row * 30.0 / 128.0 - 15.0), 0, 1, 0);
        drawDinosaur();
        glEnable(GL_BLEND);
        break;
    case 22:
        glDisable(GL_BLEND);
        glLoadIdentity();
        gluLookAt(0, row / 127.0, 3, 0, 0, 0, 0, 1, 0);
        glRotatef(f(15.0 - row * 30.0 / 127.0), 0, 1, 0);
        drawDinosaur();
        glTranslatef(0, 2.5f, static_cast<float>(row - 127));
        glRotatef(-80, 1, 0, 0);
        drawHelicopter();
        glEnable(GL_BLEND);
        break;
    case 23:
        glDisable(GL_BLEND);
        glLoadIdentity();
        gluLookAt(0, row / 127.0 + 1.0, -3, 0, 0, 0, 0, 1, 0);
        glRotatef(f(15.0 - row * 30.0 / 127.0), 0, 1, 0);
        drawDinosaur();
        glTranslatef(0, 2.5f, static_cast<float>(row));
        glRotatef(-80, 1, 0, 0);
        drawHelicopter();
        glEnable(GL_BLEND);
        break;
    case 26:
        glBlendFunc(GL_ONE, GL_SRC_COLOR);
        color(128, 64, 128, 128);
        drawFlowerB(2);
        color(32, 64, 128, 128);
        drawText("special thanks to:");
        break;
    case 27:
        glPushMatrix();
        glScalef(0.5f, 0.5f, 0.5f);
        glDisable(GL_BLEND);
        drawDinosaur();
        glEnable(GL_BLEND);
        glPopMatrix();
        glTranslatef(-2, 1, 0);
        color(128, 196, 255, 128);
        drawText("Dorfen");
        break;
    case 28:
        glRotatef(-80, 1, 0, 0);
        drawHelicopter();
        glRotatef(80, 1, 0, 0);
        glTranslatef(2, -1, 0);
        color(64, 128, 196, 128);
        drawText("Yoso");
        break;
    case 29:
        color(196, 128, 0, 128);
        drawFlowerA(2);
        color(0, 128, 64, 128);
        drawText("greetings to:");
        break;
    case 30:
        color(192, 128, 64, 128);
        drawWaveRing(4, 3.0f, 2.0f);
        color(0, 64, 128, 128);
        drawText("glimmet");
        break;
    case 31:
        color(0, 128, 192, 128);
        drawFlowerC(2);
        color(128, 0, 64, 128);
        drawText("rakk");
        break;
    case 32:
        color(32, 192, 128, 128);
        drawWaveRing(8, 2.0f, 2.0f);
        color(128, 192, 16, 128);
        drawText("nuq");
        break;
    case 35:
        color(128, 128, 0, 128);
        drawFlowerA(3);
        color(0, 0, 192, 128);
        drawText("VOLTEMAR");
        break;
    case 36:
        color(0, 64, 128, 128);
        drawWaveRing(8, 2.0f, 2.0f);
        color(192, 128, 0, 128);
        drawText("SELUNDA");
        break;
    case 37:
        color(64, 192, 128, 128);
        drawFlowerA(2);
        color(192, 0, 64, 128);
        drawText("TARNOWIKS");
        break;
    case 43: {
        // In the backdrop's lower-edge colour, which is still current.
        drawFlowerA(3);
        const float s = f(level(1) / 255.0 + 1.0);
        glScalef(s, s, s);
        glScalef(0.5f, 0.5f, 0.5f);
        glDisable(GL_BLEND);
        drawDinosaur();
        glEnable(GL_BLEND);
        break;
    }
    case 45:
        color(196, 128, 96, 128);
        drawText("two final words:");
        glDisable(GL_DEPTH_TEST);   // stays off until the next channel circle
        glTranslatef(0, 0, -2);
        color(192, 0, 128, 128);
        glPushMatrix();
        glScalef(0.5f, 1.5f, 1.0f);
        drawWaveRing(4, 0.5f, 2.0f);
        glPopMatrix();
        glScalef(1.5f, 0.5f, 1.0f);
        drawWaveRing(4, 0.5f, 2.0f);
        break;
    case 47:
        color(64, 192, 128, 128);
        drawWaveRing(7, 1.0f, 2.0f);
        color(192, 128, 92, 128);
        glRotatef(f(row * 180 / 127.0), 0, 1, 0);
        drawText("the end");
        break;
    default:   // 19, 20, 24, 25, 33, 34
        drawHelicopterScene();
        break;
    }
}

// One to three wave rings pulsing with channels 0, 1 and 3; the second and
// third turn with the row, each a hair in front of the one before. widen
// (position 15) adds R / 4.0 to every radius.
void Demo::drawWaveRings(int count, int row, bool widen)
{
    const auto radius = [&](int channel, double base) {
        double r = ChannelSnapshot[channel].level.load(relaxed) / 255.0 + base;
        if (widen)
            r += row / 4.0;
        return f(r);
    };
    color(32, 64, 128, 128);
    drawWaveRing(5, 2.0f, radius(0, 1.0));
    if (count < 2)
        return;
    glTranslatef(0, 0, 0.01f);
    glRotatef(static_cast<float>(-row), 0, 0, 1);
    color(128, 64, 32, 128);
    drawWaveRing(3, 2.0f, radius(1, 1.0));
    if (count < 3)
        return;
    glTranslatef(0, 0, 0.01f);
    glRotatef(static_cast<float>(-row), 0, 0, 1);
    color(32, 128, 64, 128);
    drawWaveRing(8, 3.0f, radius(3, 1.5));
}

// [channel circle]
// One small shape per channel around a circle that turns once every 3.6 s,
// pushed out from the centre by the channel's level: a channel struck on this
// row (level 255) sits about two units out with a shape of baseRadius 1, and
// slides back to the centre as its level decays (baseRadius 0 below 128).
// Positions 17 and 42 are flat (the shapes move along x only); 46 draws wave
// rings 2 units deeper. The depth test is off while the shapes are drawn and
// on again afterwards, which also ends the depth-less stretch after 45.
void Demo::drawChannelCircle(int position)
{
    const bool flat = position == 17 || position == 42;
    const bool waves = position == 46;

    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    const float psi = f(twoPi * (clockNow % 3600) / 3600.0);
    if (waves) {
        glPushMatrix();
        glTranslatef(0, 0, -2);
    }
    // The capture keeps channelCount within the snapshot; the clamp only
    // guards the array.
    const int n = std::clamp(channelCount.load(relaxed), 0, 64);
    for (int k = n - 1; k >= 0; --k) {
        const ChannelEntry& entry = ChannelSnapshot[k];
        const int level = entry.level.load(relaxed);
        const int note = entry.note.load(relaxed);
        const int instrument = entry.instrument.load(relaxed);
        color(note, level, instrument * 32, level);
        glPushMatrix();
        const double theta = (2 * k * pi) / n - psi;
        const double rho = level / 128.0;
        glTranslatef(f(std::sin(theta) * rho), flat ? 0.0f : f(std::cos(theta) * rho), 0);
        const int baseRadius = static_cast<int>(level / 255.0 + 0.5);
        if (waves)
            drawWaveRing(3, 0.5f, f(level / 255.0 + 0.5));
        else if (position == 44)
            drawFlowerC(baseRadius);
        else
            drawFlowerB(baseRadius);
        glPopMatrix();
    }
    if (waves)
        glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}
