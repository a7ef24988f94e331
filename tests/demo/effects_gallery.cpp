// effects_gallery.cpp -- renders each effect alone into a PNG for looking at
//
//   effects_gallery <data dir> <output dir>
//
// Windowed Demo, the show's fixed-function state and lighting, a camera at
// (0, 0, 3) looking at the origin under a 90° perspective. Meshes are read
// from the data dir when present; each picture is written as PPM and turned
// into PNG with ImageMagick's convert when available.
#include "demo/demo.h"
#include "platform/dialogs.h"
#include "platform/display.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// One size serves the window, the viewport, the aspect ratio and the read-back buffer in save, so
// these cannot drift apart.
constexpr int width = 640, height = 480;

// Sets each state outright instead of relying on what is current, because effects leave their own
// behind: drawHelicopter, for one, ends with shininess 20, which goes back to 10 here.
void showState()
{
    glDisable(GL_FOG);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // The shots scale the modelview by up to 6, which would stretch the normals too and falsify
    // the lighting if GL did not bring them back to unit length.
    glEnable(GL_NORMALIZE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHT0);
    glMateriali(GL_FRONT, GL_SHININESS, 10);
    const float ambientDiffuse[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    const float specular[4] = {0.9f, 0.9f, 0.9f, 0.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, ambientDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Leaves GL_MODELVIEW selected with the camera loaded, so a shot's own glScalef or glRotatef acts
// on the scene. At distance 3 the 90° view shows y from -3 to 3 and, at 640:480, x from -4 to 4.
void frameStart()
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, double(width) / height, 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0.12f, 0.14f, 0.22f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    const float light[4] = {2.0f, 2.0f, 10.0f, 1.0f};
    // GL transforms the position by the modelview current at this call. Set before gluLookAt, it
    // stays fixed to the camera: (2, 2, 10) in eye space is (2, 2, 13) in the scene.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
}

// Returns false only when the PPM cannot be opened; a failed conversion still counts as saved,
// with the PPM as the result.
bool save(const std::string& dir, const std::string& name)
{
    glFinish();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    // Rows must be packed without padding to fit the buffer. 640 × 3 = 1920 bytes needs none
    // anyway, but a width of 641 would be padded from 1923 to 1924.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string ppm = dir + "/" + name + ".ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    // GL delivers the bottom row first and PPM wants the top one first, so row 479 is written
    // first.
    for (int y = height - 1; y >= 0; --y)
        std::fwrite(&rgb[static_cast<std::size_t>(y) * width * 3], 1, static_cast<std::size_t>(width) * 3, f);
    std::fclose(f);
    const std::string png = dir + "/" + name + ".png";
    // The && keeps the PPM unless convert succeeded, so one of the two pictures remains.
    const std::string command = "convert '" + ppm + "' '" + png + "' && rm -f '" + ppm + "'";
    if (std::system(command.c_str()) == 0)
        std::printf("%s\n", png.c_str());
    else
        std::printf("%s\n", ppm.c_str());
    return true;
}

// Zooms in on the midpoint of the two eye vertices, then draws the dinosaur.
void closeUpOnEyes(Demo& demo)
{
    float eye[3] = {0, 0, 0};
    // Vertex 534 ends at float 3 · 534 + 2 = 1604, hence at least 1605 floats. With a smaller or
    // absent mesh the eye stays at the origin and the zoom goes there.
    if (demo.dinosaur.vertices.size() >= 3 * 535) {
        // Uses the matrix stack as a calculator, and the pop gives the camera back. The turns and
        // scale must match those drawDinosaur applies, or the midpoint misses the eyes.
        glPushMatrix();
        glLoadIdentity();
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(10.0f, 0.0f, 1.0f, 0.0f);
        glRotatef(-5.0f, 0.0f, 0.0f, 1.0f);
        glScalef(0.02f, 0.02f, 0.02f);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        glPopMatrix();
        // m is column-major, so row r is m[r], m[4 + r], m[8 + r]; the translation column is zero
        // here and left out. The factor 0.5 averages the two vertices.
        for (const int k : {73, 534}) {
            const float* v = &demo.dinosaur.vertices[3 * k];
            for (int r = 0; r < 3; ++r)
                eye[r] += 0.5f * (m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2]);
        }
    }
    // A point p lands at 6 · (p - eye), which puts the midpoint at the origin the camera looks at.
    // Translating first would leave it at 5 · eye.
    glScalef(6, 6, 6);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glDisable(GL_BLEND);
    demo.drawDinosaur();
    glEnable(GL_BLEND);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: effects_gallery <data dir> <output dir>\n");
        return 2;
    }
    const std::string data = argv[1], out = argv[2];
    // Both handlers go in before the Demo is built, so that requests made during its construction
    // are answered without a user as well.
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer::Yes; });
    platform::setDisplayModeHandler([](const platform::DisplayMode&) { return false; });

    Demo demo(width, height);
    showState();
    demo.impactFont = std::make_unique<OutlineFont>(nullptr, "Impact", true, true, true, 0.0f, 0.1f, 255, 0);
    demo.dinosaur.load((data + "/dino.obj").c_str(), true);
    demo.helicopter.load((data + "/heli.obj").c_str(), false);

    demo.channelCount = 16;
    // Sixteen segments for sixteen channels give bands of 22.5° that close the circle. Levels run
    // from 255 down to 75, so no band collapses to zero width.
    demo.ringSegments = 16;
    for (int i = 0; i < 16; ++i) {
        demo.ChannelSnapshot[i].note = static_cast<std::uint8_t>(i * 13 % 120);
        demo.ChannelSnapshot[i].level = static_cast<std::uint8_t>(255 - i * 12);
        demo.ChannelSnapshot[i].instrument = static_cast<std::uint8_t>(i);
    }
    // A fixed clock makes the time-driven effects repeatable. Row 99 brings the title's horizontal
    // factor, 100 - row, down to its minimum of 1.
    demo.clockNow = 1234;
    demo.songRow = 99;

    struct Shot {
        const char* name;
        std::function<void()> draw;
    };
    // The shots share one Demo and run in this order, so what one writes stays for the next: the
    // ring has to come before the dinosaurs overwrite the level of channel 1.
    const Shot shots[] = {
        {"ring", [&] { demo.drawChannelRing(); }},
        {"title", [&] { glColor4ub(32, 64, 192, 255); demo.drawPulsingTitle("quandrel"); }},
        {"wave", [&] { glColor4ub(32, 64, 128, 255); demo.drawWaveRing(5, 2.0f, 1.0f); }},
        {"wave_stack", [&] {
             glColor4ub(32, 64, 128, 200);
             demo.drawWaveRing(5, 2.0f, 1.0f);
             // Each further ring moves 0.01 nearer to the camera, so it passes the depth test over
             // the one before and blends with it.
             glTranslatef(0, 0, 0.01f);
             glColor4ub(128, 64, 32, 200);
             demo.drawWaveRing(3, 2.0f, 1.2f);
             glTranslatef(0, 0, 0.01f);
             glColor4ub(32, 128, 64, 200);
             demo.drawWaveRing(8, 3.0f, 1.5f);
         }},
        {"wave_back", [&] { glColor4ub(192, 0, 128, 255); demo.drawWaveRing(4, 0.5f, 2.0f); }},
        {"flower_a", [&] { glColor4ub(196, 128, 0, 255); demo.drawFlowerA(2); }},
        {"flower_b", [&] { glColor4ub(128, 64, 128, 255); demo.drawFlowerB(2); }},
        {"flower_c", [&] { glColor4ub(0, 128, 192, 255); demo.drawFlowerC(2); }},
        {"dinosaur_level0", [&] { demo.ChannelSnapshot[1].level = 0; glDisable(GL_BLEND); demo.drawDinosaur(); glEnable(GL_BLEND); }},
        {"dinosaur_level255", [&] { demo.ChannelSnapshot[1].level = 255; glDisable(GL_BLEND); demo.drawDinosaur(); glEnable(GL_BLEND); }},
        {"dinosaur_eyes_level0", [&] { demo.ChannelSnapshot[1].level = 0; closeUpOnEyes(demo); }},
        {"dinosaur_eyes_level255", [&] { demo.ChannelSnapshot[1].level = 255; closeUpOnEyes(demo); }},
        {"helicopter", [&] { glRotatef(-75, 1, 0, 0); demo.drawHelicopter(); }},
        {"helicopter_close", [&] { glScalef(3, 3, 3); glRotatef(-60, 1, 0, 0); glRotatef(35, 0, 0, 1); demo.drawHelicopter(); }},
        {"helicopter_scene", [&] { demo.songPosition = 19; demo.songRow = 200; demo.drawHelicopterScene(); }},
    };
    for (const Shot& shot : shots) {
        showState();
        frameStart();
        shot.draw();
        if (!save(out, shot.name))
            std::fprintf(stderr, "cannot write %s\n", shot.name);
    }
    // The font is released while the Demo, and with it the GL context holding its glyph lists,
    // still exists.
    demo.impactFont.reset();
    return 0;
}
