// SPDX-License-Identifier: MIT
// demo.cpp -- the Demo's lifecycle: construction, init, idle, debug keys, shutdown
#include "demo/demo.h"

#include "data/show_contract.h"
#include "demo/show_files.h"
#include "platform/dialogs.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render/solid_sphere.h"

#include <GL/gl.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

using namespace platform;

namespace {

constexpr int captionCapacity = 100;   // both caption buffers, terminator included
// The nice value of the drawing threads in the real-time show (the main
// thread, the software renderer's): they yield to the mixer thread, the audio
// libraries and the sound server (ordinary programs run at 0).
constexpr int renderingNice = 10;
// How far the picture may run ahead of a sound server's queue: a tick is
// drawn from the moment its samples go to the device, and with a queue this
// short it is heard 25 to 40 ms later (doc/sound.md); a longer queue
// holds the picture back by the rest.
constexpr int heardLeadMs = 35;

void toggle(GLenum capability)
{
    if (glIsEnabled(capability))
        glDisable(capability);
    else
        glEnable(capability);
}

struct BlendPreset {
    int key;
    GLenum source, destination;
};

constexpr BlendPreset blendPresets[] = {
    {VK_F1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {VK_F2, GL_SRC_ALPHA, GL_DST_ALPHA},
    {VK_F3, GL_SRC_ALPHA_SATURATE, GL_ONE},
    {VK_F4, GL_ONE, GL_DST_ALPHA},
    {VK_F5, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA},
    {VK_F6, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR},
    {VK_F7, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR},
    {VK_F8, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    {VK_F9, GL_ONE_MINUS_DST_ALPHA, GL_ONE},
    {VK_F10, GL_SRC_ALPHA, GL_SRC_COLOR},
    {VK_F11, GL_ONE, GL_SRC_COLOR},
    {VK_F12, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR},
};

struct ToggleKey {
    int key;
    GLenum capability;
};

constexpr ToggleKey toggleKeys[] = {
    {'B', GL_BLEND},     {'C', GL_CULL_FACE},      {'F', GL_FOG},         {'L', GL_LIGHTING},
    {'N', GL_NORMALIZE}, {'P', GL_POLYGON_SMOOTH}, {'S', GL_LINE_SMOOTH},
};

// A mesh the show will lack gets a line on stderr, beside the loader's own on stdout.
void reportFontWithoutFace(const OutlineFont& font, const char* family, const char* lack)
{
    if (font.listBase == 0)
        reportMissing(std::string(lack) + "the font family \"" + family + "\" resolved to no face");
}

}   // namespace

// The music state is zeroed and clockNow sampled by MusicLink's constructor.
Demo::Demo(int width_, int height_) : Demo(width_, height_, ShowSettings{}) {}

Demo::Demo(int width_, int height_, const ShowSettings& settings) : Demo(width_, height_, settings, nullptr) {}

Demo::Demo(int width_, int height_, const ShowSettings& settings, std::unique_ptr<ShowPreload> preload_)
    : GLWindow({.width = width_,
                .height = height_,
                .title = "VANT Window",
                .colorBits = 0,
                .depthBits = 0,
                .fullscreenRequest = settings.fullscreen,
                .wideScreen = true}),
      preload(preload_ ? std::move(preload_) : std::make_unique<ShowPreload>(false)), dinosaur(preload->dinosaur),
      helicopter(preload->helicopter), player(preload->player), noSound(settings.noSound), capturing(settings.capturing)
{
    title = "quandrel : tavi rulk";   // the caption shows "VANT Window" until the first fps update
}

// Fonts first, then the player (stopped before anything else goes, so no tick
// hook runs on a half-destroyed Demo), then the meshes. When the close
// handling already ran, shutdown freed the GL objects while the context was
// current and nothing here touches GL any more.
Demo::~Demo()
{
    preload->join();   // a Demo whose init never ran: the worker may still fill the player
    if (!graphicsReleased) {
        impactFont.reset();
        wingdingsFont.reset();
    }
    player.stop();
    releaseGraphics();
}

void Demo::shutdown() { releaseGraphics(); }

void Demo::releaseGraphics()
{
    if (graphicsReleased)
        return;
    impactFont.reset();
    wingdingsFont.reset();
    helicopter.clear();
    dinosaur.clear();
    releaseSolidSpheres();
    graphicsReleased = true;
}

void Demo::init()
{
    setUpGl();
    buildFonts();
    try {
        const PlayerDevice device = noSound ? DeviceNone : DeviceDirect;
        if (std::exchange(preload->modulePending, false)) {
            preload->join();
            link.musicSetup(player, preload->moduleFile, preload->moduleFailure, onPlayerPreTick, this, device);
        } else {
            link.musicSetup(player, onPlayerPreTick, this, device);
        }
        musicReady = true;
    } catch (const MikModException& e) {
        reportMusicError(e);
    }
    loadMeshes();

    // A capture renders the music offline in lockstep with the frames
    // instead, from beside the show (the program installs it as the frame
    // loop's observer): the player stays loaded and unstarted.
    if (capturing)
        return;
    // Without a module there is nothing to start; the window is closing anyway.
    if (musicReady) {
        try {
            link.musicStart(player);
            // What the sound server queues beyond a short queue's worth is
            // heard that much later: the picture waits for it.
            link.setPictureDelayMs(player.askedServerQueueMs() - heardLeadMs);
        } catch (const MikModException& e) {
            reportMusicError(e);
        }
    }
    // The frame loop renders as fast as it can, on every core when the GL is
    // in software; the music must not wait for it. Only this thread and the
    // renderer's yield: the mixer and the audio libraries' threads keep theirs.
    platform::lowerRenderingThreadsPriority(renderingNice);
}

void Demo::setUpGl()
{
    // Fixed-function state: lit, depth-tested, back faces culled, nothing else.
    for (GLenum off : {GL_ALPHA_TEST, GL_AUTO_NORMAL, GL_BLEND})
        glDisable(off);
    for (GLenum on : {GL_COLOR_MATERIAL, GL_CULL_FACE, GL_DEPTH_TEST})
        glEnable(on);
    for (GLenum off : {GL_DITHER, GL_FOG})
        glDisable(off);
    glEnable(GL_LIGHTING);
    for (GLenum off : {GL_LINE_SMOOTH, GL_LINE_STIPPLE, GL_LOGIC_OP, GL_COLOR_LOGIC_OP})
        glDisable(off);
    glEnable(GL_NORMALIZE);
    for (GLenum off :
         {GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_1D,
          GL_TEXTURE_2D, GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
        glDisable(off);

    glCullFace(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHT0);

    // Colour material stays at its default (front and back, ambient and
    // diffuse), so every glColor drives those two from here on.
    const GLfloat ambientAndDiffuse[] = {0.5f, 0.5f, 0.5f, 0.0f};
    const GLfloat specular[] = {0.9f, 0.9f, 0.9f, 0.0f};
    glMateriali(GL_FRONT, GL_SHININESS, 10);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, ambientAndDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Demo::buildFonts()
{
    // Glyphs for the codes 0 to 254, filled at the finest curves, 0.1 deep: the options' defaults.
    const OutlineFontOptions impact{.bold = true, .italic = true}, wingdings{.bold = false, .italic = false};
    // The faces the preload looked up, else looked up here.
    preload->join();
    if (preload->fontFailure)
        std::rethrow_exception(std::exchange(preload->fontFailure, nullptr));
    impactFont = preload->impactFace ? std::make_unique<OutlineFont>(std::move(preload->impactFace), impact)
                                     : std::make_unique<OutlineFont>(hwnd, "Impact", impact);
    wingdingsFont = preload->wingdingsFace ? std::make_unique<OutlineFont>(std::move(preload->wingdingsFace), wingdings)
                                           : std::make_unique<OutlineFont>(hwnd, "Wingdings", wingdings);
    reportFontWithoutFace(*impactFont, "Impact", "no titles or credits: ");
    reportFontWithoutFace(*wingdingsFont, "Wingdings", "");   // never drawn: the show lacks nothing
}

void Demo::loadMeshes()
{
    if (std::exchange(preload->meshesPending, false)) {
        preload->join();
        if (preload->meshFailure)
            std::rethrow_exception(std::exchange(preload->meshFailure, nullptr));
        finishMesh(helicopter, preload->helicopterRead, "helicopter");
        finishMesh(dinosaur, preload->dinosaurRead, "dinosaur");
        // The real-time show's first frames (position 0) draw no mesh: its
        // lists are made after the first frame is shown. A capture may start
        // anywhere: it makes them now.
        meshesUncompiled = true;
        if (capturing)
            compileMeshes();
        return;
    }
    loadShowMesh(helicopter, show::helicopterFile, false, "helicopter");
    loadShowMesh(dinosaur, show::dinosaurFile, true, "dinosaur");
}

void Demo::compileMeshes()
{
    if (!std::exchange(meshesUncompiled, false) || graphicsReleased)
        return;
    helicopter.compile();
    dinosaur.compile();
}

// The player's box, as it always was. A module that did not load has its
// line on stderr already (musicSetup): the box adds, below its text, the
// file and the folders searched, all a user without a terminal sees. A sound
// device that failed gets SDL's reason and what to do on stderr, printed
// before the box waits for its OK. The show did not play: exit status 1.
void Demo::reportMusicError(const MikModException& error)
{
    std::string text = error.message ? error.message : "";
    if (error.reason) {
        reportMissing(std::string("no sound: ") + error.reason);
        reportMissing("to play the show without sound, add --no-sound (scripts/run --no-sound); started as root "
                      "or as another user than the desktop's, it cannot reach that user's sound server: start it "
                      "as the desktop user");
    } else if (!link.musicLoadFailure().empty()) {
        text += "\n\n" + link.musicLoadFailure();
    }
    messageBox(text.c_str(), "MikIT Error:", DialogButtons::Ok, DialogIcon::Error);
    exitCode = 1;
    postMessage(hwnd, Msg::Close);
}

void Demo::onPlayerPreTick(void*) {}

void Demo::idle()
{
    compileMeshes();   // once, after the first frame was shown
    GLWindow::idle();
    const Module* module = musicReady ? player.module() : nullptr;

    // frameCount is 0 right after the base idle rewrote the caption: add the
    // module's live position and row to it.
    if (frameCount == 0 && module) {
        char caption[captionCapacity];
        char extended[captionCapacity];
        getWindowText(hwnd, caption, captionCapacity);
        const int row = module->currentRow();
        const int position = module->currentPosition();
        // A longer caption is cut to the buffer's 99 characters.
        if (std::snprintf(extended, sizeof extended, "%s Pos:%d Row:%d", caption, position, row) >= 0)
            setWindowText(hwnd, extended);
    }

    // The end is judged on the music as it stands now, not on the frame drawn.
    if (link.livePosition() > show::lastPosition || (module && module->isFinished())) {
        ended = true;
        link.musicStop(player);
        postMessage(hwnd, Msg::Close);
    }
}

bool Demo::keyDown(int virtualKey)
{
    Module* module = musicReady ? player.module() : nullptr;
    switch (virtualKey) {
    case VK_LEFT:
        if (module)
            module->previousPosition();
        return true;
    case VK_RIGHT:
        if (module)
            module->nextPosition();
        return true;
    case 'M': {
        static constexpr GLenum modes[] = {GL_FILL, GL_LINE, GL_POINT};
        polygonModeIndex = (polygonModeIndex + 1) % 3;
        glPolygonMode(GL_FRONT_AND_BACK, modes[polygonModeIndex]);
        return true;
    }
    default:
        break;
    }
    for (const ToggleKey& t : toggleKeys)
        if (t.key == virtualKey) {
            toggle(t.capability);
            return true;
        }
    for (const BlendPreset& b : blendPresets)
        if (b.key == virtualKey) {
            glBlendFunc(b.source, b.destination);
            return true;
        }
    return GLWindow::keyDown(virtualKey);
}
