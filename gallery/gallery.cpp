// SPDX-License-Identifier: MIT
// gallery.cpp -- pictures of the show's pieces, drawn by the show's own code: each effect alone, the meshes, scenes
//
// Usage: gallery <output folder> [--dinosaur FILE.obj] [--helicopter FILE.obj]
//
// A Demo in a window (SDL's offscreen driver without a display), set up as
// the show sets itself up but without its music: the show's GL state, fonts
// and meshes (or the meshes named, e.g. a generator's fresh output), a fixed
// clock and a music state of 16 sounding channels, published to the Demo's
// music link as a player would leave it. Every picture starts
// with the show's own frame prologue (backdrop, light, camera) and is
// written as <output folder>/<name>.png:
//   - each effect alone, seen from the front (camera at z = 3);
//   - the dinosaur and the helicopter from four sides of the show's camera orbit;
//   - whole scenes that show the meshes, at a few rows.
// A development aid: look at the pictures after changing an effect or a mesh.
#include "capture/png_writer.h"
#include "demo/demo.h"
#include "platform/clocks.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024, height = 576;   // 16:9: the show's picture without bars

std::uint32_t showClock = 0;   // the show's clock while a picture is drawn, ms

// The music state every picture reads: 16 channels, levels falling by channel.
void holdMusicState(Demo& demo, int position, int row)
{
    MusicFrame state;
    state.position = position;
    state.row = row;
    state.channelCount = 16;
    state.ringSegments = 16;
    for (int i = 0; i < 16; ++i) {
        ChannelState& e = state.channels[i];
        e.note = static_cast<std::uint8_t>(i * 13 % 120);
        e.level = static_cast<std::uint8_t>(255 - i * 12);
        e.instrument = static_cast<std::uint8_t>(i);
        e.mask = CellNote | CellInstrument;
    }
    demo.musicLink().publish(state);   // the frame's snapshot is taken by beginFrame
}

bool save(const std::filesystem::path& folder, const std::string& name)
{
    glFinish();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4), flipped(rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(height - 1 - y) * row], &rgba[static_cast<std::size_t>(y) * row],
                    row);
    const std::string path = (folder / (name + ".png")).string();
    std::string error;
    if (!writePng(path, width, height, flipped.data(), error)) {
        std::fprintf(stderr, "gallery: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

struct Picture {
    std::string name;
    int position, row;                 // the music state it is drawn with
    std::uint32_t clock;               // the show's clock: light and camera orbit (0, 250, 500, 750: four sides)
    std::function<void(Demo&)> draw;   // after the frame prologue
};

// The camera still, in front: for an effect alone.
void front()
{
    glLoadIdentity();
    gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
}

void unblended(Demo& demo, void (*effect)(const EffectContext&))
{
    glDisable(GL_BLEND);
    effect(demo.effectContext());
    glEnable(GL_BLEND);
}

std::vector<Picture> pictures()
{
    std::vector<Picture> all = {
        {"effect-channel-ring", 0, 99, 1234,
         [](Demo& d) {
             front();
             drawChannelRing(d.effectContext());
         }},
        {"effect-title", 0, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(32, 64, 192, 255);
             drawPulsingTitle(d.effectContext(), "quandrel");
         }},
        {"effect-wave-ring", 12, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(32, 64, 128, 255);
             drawWaveRing(d.effectContext(), 5, 2.0f, 1.0f);
         }},
        {"effect-wave-ring-back", 45, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(192, 0, 128, 255);
             drawWaveRing(d.effectContext(), 4, 0.5f, 2.0f);
         }},
        {"effect-flower-a", 29, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(196, 128, 0, 255);
             drawFlowerA(d.effectContext(), 2);
         }},
        {"effect-flower-b", 26, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(128, 64, 128, 255);
             drawFlowerB(d.effectContext(), 2);
         }},
        {"effect-flower-c", 31, 99, 1234,
         [](Demo& d) {
             front();
             glColor4ub(0, 128, 192, 255);
             drawFlowerC(d.effectContext(), 2);
         }},
        {"effect-helicopter-scene", 19, 200, 1234, [](Demo& d) { drawHelicopterScene(d.effectContext()); }},
        {"dinosaur-eyes", 21, 64, 1234,
         [](Demo& d) {
             glLoadIdentity();
             gluLookAt(0.4, 1.1, 2.0, 0, 0.7, 0, 0, 1, 0);   // close in on the head
             unblended(d, drawDinosaur);
         }},
        {"dinosaur-eyes-beat", 21, 64, 1234,
         [](Demo& d) {
             MusicFrame beat = d.frameMusic();   // the snare struck: its level in this frame's snapshot
             beat.channels[1].level = 255;
             d.musicLink().publish(beat);
             d.takeMusicFrame();
             glLoadIdentity();
             gluLookAt(0.4, 1.1, 2.0, 0, 0.7, 0, 0, 1, 0);
             unblended(d, drawDinosaur);
         }},
        {"helicopter-close", 7, 64, 1234,
         [](Demo& d) {
             front();
             glScalef(3, 3, 3);
             glRotatef(-60, 1, 0, 0);
             glRotatef(35, 0, 0, 1);
             drawHelicopter(d.effectContext());
         }},
    };
    // The meshes from the four sides of the camera orbit, placed as at positions 6 and 9.
    for (const int side : {0, 1, 2, 3}) {
        const auto clock = static_cast<std::uint32_t>(250 * side);
        all.push_back({"dinosaur-side" + std::to_string(side), 6, 0, clock, [](Demo& d) {
                           glScalef(0.5f, 0.5f, 0.5f);
                           unblended(d, drawDinosaur);
                       }});
        all.push_back({"helicopter-side" + std::to_string(side), 9, 0, clock, [](Demo& d) {
                           glRotatef(-75, 1, 0, 0);
                           drawHelicopter(d.effectContext());
                       }});
    }
    // Whole scenes that show the meshes, as the show draws them.
    for (const int position : {6, 11, 21, 22, 23, 27, 28, 43})
        for (const int row : {0, 64, 127})
            all.push_back({"scene" + std::to_string(position) + "-row" + std::to_string(row), position, row, 1234, {}});
    return all;
}

}   // namespace

int main(int argc, char** argv)
{
    const char* dinosaurFile = nullptr;
    const char* helicopterFile = nullptr;
    const char* folder = nullptr;
    bool misused = false;
    for (int i = 1; i < argc && !misused; ++i) {
        if (std::strcmp(argv[i], "--dinosaur") == 0 && i + 1 < argc)
            dinosaurFile = argv[++i];
        else if (std::strcmp(argv[i], "--helicopter") == 0 && i + 1 < argc)
            helicopterFile = argv[++i];
        else if (!folder && argv[i][0] != '-')
            folder = argv[i];
        else
            misused = true;
    }
    if (!folder || misused) {
        std::fprintf(stderr, "usage: gallery <output folder> [--dinosaur FILE.obj] [--helicopter FILE.obj]\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    platform::setDialogHandler([](const platform::DialogRequest& r) {
        std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
        return platform::DialogAnswer::Yes;
    });
    platform::setDisplayModeHandler([](const platform::DisplayMode&) { return false; });
    platform::setShowTimeSource([] { return showClock; });

    Demo demo(width, height, ShowSettings{.fullscreen = false});
    demo.setUpGl();
    demo.buildFonts();
    demo.loadMeshes();
    if (dinosaurFile && !demo.dinosaur.load(dinosaurFile, true))
        return 1;
    if (helicopterFile && !demo.helicopter.load(helicopterFile, false))
        return 1;
    const platform::Rect client = platform::getClientRect(demo.hwnd);
    demo.resize(client.right, client.bottom);

    int failed = 0;
    for (const Picture& picture : pictures()) {
        holdMusicState(demo, picture.position, picture.row);
        showClock = picture.clock;
        if (picture.draw) {
            demo.beginFrame();
            picture.draw(demo);
        } else {
            demo.draw();   // the whole scene, as the show draws it
        }
        failed += !save(folder, picture.name);
    }
    demo.shutdown();
    return failed ? 1 : 0;
}
