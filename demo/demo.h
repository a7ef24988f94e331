// demo.h -- the production: the application window that plays the show
//
// Demo owns the meshes, the fonts, the music player and the music state. Its
// draw is the timeline: one scene per song position, built from the effects
// below. The music state (MusicLink) is written by the player's mixer thread
// after every tick and read here on the main thread without locks.
#pragma once

#include "demo/music_link.h"
#include "frame/gl_window.h"
#include "player/player.h"
#include "render/mesh_model.h"
#include "render/outline_font.h"

#include <memory>

class Demo : public GLWindow, public MusicLink {
public:
    Demo(int width, int height);
    ~Demo() override;

    void draw() override;                    // the timeline: one frame of the show
    void idle() override;                    // caption with position and row; end of the show
    bool keyDown(int virtualKey) override;   // debug keys, then the base keys
    void init() override;                    // fonts, music, meshes; once, from WinMain

    static void onPlayerPreTick(void* userData);   // the pre-tick hook: does nothing

    // The effects the timeline composes its scenes from.
    void drawChannelRing();
    void drawPulsingTitle(const char* text);
    void drawDinosaur();
    void drawHelicopter();
    void drawHelicopterScene();
    void drawWaveRing(int lobes, float widthFactor, float radius);
    void drawFlowerA(int baseRadius);
    void drawFlowerB(int baseRadius);
    void drawFlowerC(int baseRadius);

    MeshModel dinosaur;             // "dino.obj", centred
    MeshModel helicopter;           // "heli.obj", as modelled
    std::unique_ptr<OutlineFont> impactFont;      // every text of the show; null until init
    std::unique_ptr<OutlineFont> wingdingsFont;   // built, never drawn
    Player player;
    // The music state follows in MusicLink.

private:
    void drawScene(unsigned position);   // the scene table
    void drawChannelCircle(int variant); // the channel circle of positions 17, 18, 38, 42, 44, 46
    bool musicReady = false;             // a module is loaded: idle and the arrow keys may ask it
};
