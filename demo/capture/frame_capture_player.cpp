// frame_capture_player.cpp -- FrameCapture on the show's Player
#include "demo/capture/frame_capture.h"
#include "demo/capture/player_music.h"

// Wraps the Player in a PlayerMusic that runs from options.startPosition to showEndPosition, then
// delegates to the offline-music constructor.
FrameCapture::FrameCapture(const DemoOptions& options, Player& player, int width, int height)
    : FrameCapture(options, std::make_unique<PlayerMusic>(player, options.startPosition, showEndPosition), width,
                   height)
{
}
