// SPDX-License-Identifier: MIT
// player_music.cpp -- offline start and song measurement on the Player
#include "capture/player_music.h"

#include "platform/signals.h"
#include "player/player.h"

#include <string>

namespace {

// Plays the song through the Player one tick at a time for a capture, in up to two passes that
// share one tick routine. startCapture comes first: unless it was handed a measure, it runs the
// song silently to count samples, then starts the Player again from the beginning. renderTick then
// hands out one tick per call until it returns 0. Both passes keep their place in played and end,
// so each resets the two before its first tick.
std::runtime_error playerError(const char* what, const MikModException& e)
{
    return std::runtime_error(std::string(what) + ": " + (e.message ? e.message : "unknown player error"));
}

// Switches the tick hooks off for its lifetime.
class HooksOff {
public:
    // The initialisers save the hooks before the body clears them. The destructor also runs on a
    // throw, so an interrupted or failed measurement still gives the player its hooks back.
    explicit HooksOff(Player& p)
        : player(p), pre(p.preTickHook), preData(p.preTickData), post(p.postTickHook), postData(p.postTickData)
    {
        p.preTickHook = nullptr;
        p.postTickHook = nullptr;
    }
    ~HooksOff()
    {
        player.preTickHook = pre;
        player.preTickData = preData;
        player.postTickHook = post;
        player.postTickData = postData;
    }
    HooksOff(const HooksOff&) = delete;
    HooksOff& operator=(const HooksOff&) = delete;

private:
    Player& player;
    TickHook pre;
    void* preData;
    TickHook post;
    void* postData;
};

}   // namespace

PlayerMusic::PlayerMusic(Player& player_, int startPosition_, int endPosition, std::function<bool()> interrupted_,
                         std::optional<SongMeasure> measured_)
    : player(player_), startPosition(startPosition_), interrupted(std::move(interrupted_)),
      end(endPosition, limitFrames), measured(measured_)
{
    // Calling an empty std::function throws, so the default must be in place before measureSong
    // asks it.
    if (!interrupted)
        interrupted = [] { return platform::interruptSignal() != 0; };
}

std::size_t PlayerMusic::step(std::vector<std::int16_t>& appendTo)
{
    if (end.reason() != SongEnd::Reason::None)
        return 0;
    const std::size_t mark = appendTo.size();
    const std::size_t frames = player.renderTick(appendTo);
    const Module* module = player.module();
    if (frames == 0 || !module)
        return 0;   // the player was stopped
    // played does not yet include this tick, so the end is judged with the count at which the tick
    // began. A tick that meets the end is cut off appendTo again and never counted.
    if (end.afterTick(module->currentPosition(), module->currentRow(), module->isFinished(), module->rowCells(),
                      played) != SongEnd::Reason::None) {
        appendTo.resize(mark);
        return 0;
    }
    played += frames;
    return frames;
}

SongMeasure PlayerMusic::measureSong(Module& module)
{
    std::uint64_t framesBeforeStart = 0;
    bool startFound = startPosition == 0;
    const HooksOff off(player);
    std::vector<std::int16_t> scratch;
    try {
        player.startOffline();
        end.restart();
        played = 0;
        for (;;) {
            if (interrupted())
                throw MusicInterrupted();
            // The position is read after the tick, so the count from before it marks where the
            // start position begins: with ticks of 882 frames, a position first seen after the
            // 101st tick gives 100 * 882 = 88200.
            const std::uint64_t before = played;
            scratch.clear();
            if (step(scratch) == 0)
                break;
            if (!startFound && module.currentPosition() == startPosition) {
                startFound = true;
                framesBeforeStart = before;
            }
        }
    } catch (const MikModException& e) {
        throw playerError("cannot render the music offline", e);
    }
    if (!startFound)
        throw std::runtime_error("the song never reaches position " + std::to_string(startPosition));
    return SongMeasure{framesBeforeStart, played - framesBeforeStart};
}

std::size_t PlayerMusic::startCapture(std::vector<std::int16_t>& /*appendTo*/)
{
    Module* module = player.module();
    if (!module)
        throw std::runtime_error("there is no music to capture: the module did not load");
    PlayerSettings settings;
    player.getSettings(settings);
    if (settings.mixingRate != mixingRate || !settings.stereo || settings.bits != 16)
        throw std::runtime_error("the capture records 16-bit stereo at 44100 Hz; the player is set otherwise");

    // Pass 1, silent: where the start position begins and where the capture's music ends.
    if (!measured)
        measured = measureSong(*module);
    length = measured->length;

    // Pass 2, with the hooks, from the song's beginning: the capture runs it
    // tick by tick in lockstep with its frames.
    try {
        player.startOffline();
    } catch (const MikModException& e) {
        throw playerError("cannot render the music offline", e);
    }
    // The measuring pass can leave an end reason set, and step returns 0 for as long as one
    // stands.
    end.restart();
    played = 0;
    // Nothing is appended here; the first samples come from renderTick.
    return 0;
}

std::size_t PlayerMusic::renderTick(std::vector<std::int16_t>& appendTo)
{
    try {
        return step(appendTo);
    } catch (const MikModException& e) {
        throw playerError("the music stopped", e);
    }
}

int PlayerMusic::position() const
{
    const Module* module = player.module();
    return module ? module->currentPosition() : 0;
}

int PlayerMusic::row() const
{
    const Module* module = player.module();
    return module ? module->currentRow() : 0;
}
