// SPDX-License-Identifier: MIT
// demo.h -- the production: the application window that plays the show
//
// Demo owns the meshes, the fonts, the music player and the music state. Its
// draw is the timeline: one scene per song position, built from the effects
// (demo/effects.h). The music state (its MusicLink) is written by the
// player's mixer thread after every tick; beginFrame copies it once into a
// MusicFrame, and the frame's scene and effects read that copy alone. An
// offline capture watches the frame loop from beside the show (GLWindow's
// observer), not from here.
#pragma once

#include "demo/effects.h"
#include "demo/music_link.h"
#include "demo/show_files.h"
#include "demo/warm_up.h"
#include "frame/gl_window.h"
#include "player/player.h"
#include "render/mesh_model.h"
#include "render/outline_font.h"

#include <memory>

// What the show needs to know of how it runs (the programs take it from
// their command line, demo/options.h).
struct ShowSettings {
    bool fullscreen = true;   // ask the display for the window's mode
    bool noSound = false;     // no sound device: the player's ticks are paced by the clock
    bool capturing = false;   // an offline capture beside the show renders the music: the player stays unstarted
};

class Demo : public GLWindow {
    // The show's player and meshes live in the preload that read them (or
    // that init reads them into): it comes first, before the fields below
    // that name them.
    std::unique_ptr<ShowPreload> preload;

public:
    Demo(int width, int height);   // the real-time show, full screen, with sound
    // The show's files are read by init, on the main thread.
    Demo(int width, int height, const ShowSettings& settings);
    // The show's files as `preload` reads them: started before this
    // constructor makes the window, its worker reads while the window is
    // made (null: read by init, as above).
    Demo(int width, int height, const ShowSettings& settings, std::unique_ptr<ShowPreload> preload);
    ~Demo() override;

    void draw() override;   // the timeline: one frame of the show
    // The frame around the scene, as draw runs it (also for tools that draw
    // the show's pieces alone): beginFrame clears, samples the clock, sets
    // the light, draws the backdrop, places the camera and returns the song
    // position it drew for; endFrame flushes and decays the levels.
    int beginFrame();
    void endFrame();
    // The music snapshot the effects read: beginFrame takes it after the
    // clock; tools that draw effects alone take it after publishing a state.
    void takeMusicFrame() { music = link.musicFrame(); }
    const MusicFrame& frameMusic() const { return music; }   // the snapshot of the frame drawn last
    // What the effects (demo/effects.h) draw from: that snapshot, the font
    // and the meshes; also for tools that draw an effect alone.
    EffectContext effectContext();
    void idle() override;                      // caption with position and row; end of the show
    bool showEnded() const { return ended; }   // the song passed the last position or finished
    bool keyDown(int virtualKey) override;     // debug keys, then the base keys
    void init() override;                      // GL state, fonts, music, meshes, music start; once, from WinMain
    void shutdown() override;                  // frees the GL objects while the context is still current

    // The pre-tick hook: does nothing. Installed so that the player's hook before
    // each tick is the Demo's own, the place for work due before the mixer's tick.
    static void onPlayerPreTick(void* userData);

    // The steps of init that draw, also for tools that draw the show's pieces
    // without its music: the fixed-function state and material every frame
    // relies on; the two fonts; the meshes, found as the show finds its files.
    void setUpGl();
    void buildFonts();
    void loadMeshes();

    // The music state the frames read, written by the player's ticks. Tools
    // and tests that draw without a player set it through its publish.
    MusicLink& musicLink() { return link; }
    const MusicLink& musicLink() const { return link; }

    MeshModel& dinosaur;                       // "dino.obj", centred
    MeshModel& helicopter;                     // "heli.obj", as modelled
    std::unique_ptr<OutlineFont> impactFont;   // every text of the show; null until init
    Player& player;                            // the music; a capture renders it offline from beside the show

private:
    void reportMusicError(const MikModException& error);   // the box, the lines on stderr, exit status 1
    void releaseGraphics();                                // fonts, mesh lists and sphere lists; once
    void compileMeshes();   // the lists of meshes the preload read, once; nothing after releaseGraphics

    std::unique_ptr<OutlineFont> wingdingsFont;   // built, never drawn
    MusicLink link;                               // the music state; the player's post-tick hook writes it
    // What the show takes from the command line (default: the real-time show with sound).
    bool noSound = false;     // no sound device: the player's ticks are paced by the clock
    bool capturing = false;   // the music is rendered offline by a capture beside the show
    MusicFrame music;         // this frame's music: every effect reads it alone

    bool musicReady = false;         // set-up succeeded: idle and the keys may ask the module
    bool graphicsReleased = false;   // the context is gone or going: draw nothing more
    bool meshesUncompiled = false;   // the preload's meshes still lack their lists (compileMeshes)
    int polygonModeIndex = 0;        // debug key M: 0 fill, 1 line, 2 point

    SceneWarmUp warmUp;   // the later scenes' states, met unseen while the titles play (live show only)
    bool ended = false;   // idle saw the show's end and asked to close
};
