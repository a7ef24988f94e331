// SPDX-License-Identifier: MIT
// fuzz_load_module.cpp -- libFuzzer target: Player::loadModule on arbitrary bytes, then offline playback
//
// The input is the whole module file: our structure reader and libxmp's
// loader both see it. A module that loads is played offline for a few
// hundred ticks with position jumps requested now and then; the settings and
// the jump pattern come from a hash of the input, so every mutation also
// plays differently while the bytes stay a plain module file (the seeds are
// real modules and reproduce as such).
#include "player/player.h"
#include "tests/fuzz/fuzz_input_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Ticks = 300;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// xorshift64*, seeded with FNV-1a of the input.
class Dice {
public:
    Dice(const std::uint8_t* data, std::size_t size)
    {
        std::uint64_t h = 1469598103934665603ull;
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ data[i]) * 1099511628211ull;
        state = h ? h : 1;
    }
    std::uint32_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    bool oneIn(std::uint32_t n) { return next() % n == 0; }

private:
    std::uint64_t state;
};

struct HookState {
    Player* player = nullptr;
    int voices = 32;
    int calls = 0;
};

// The post-tick hook reads what the music link reads, as it would.
void postTick(void* userData)
{
    auto* s = static_cast<HookState*>(userData);
    Module* m = s->player->module();
    check(m != nullptr, "hook without module");
    const RowCell* cells = m->rowCells();
    for (int i = 0; i < 64; ++i)
        check(cells[i].mask <= 0x0F, "row cell mask");
    const int used = m->usedVoices();
    check(used >= 0 && used <= s->voices, "used voices");
    ++s->calls;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzInputFile file;
    file.write(data, size);
    Dice dice(data, size);

    Player player;
    try {
        player.loadModule(file.path());
    } catch (const MikModException& e) {
        check(e.message != nullptr && e.message[0] != '\0', "empty failure text");
        check(player.module() == nullptr, "module kept after a failed load");
        return 0;
    }
    check(player.module() != nullptr, "no module after a load");

    // FUZZ_TRACE=1 prints every tick of a reproduced input.
    static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;

    PlayerSettings settings;
    player.getSettings(settings);
    static const int rates[] = {8000, 8000, 8000, 22050, 44100};
    settings.mixingRate = rates[dice.next() % 5];
    settings.stereo = dice.next() & 1;
    settings.interpolation = dice.next() & 1;
    settings.volumeRamping = dice.next() & 1;
    settings.voices = 1 + static_cast<int>(dice.next() % 128);
    settings.volume = static_cast<int>(dice.next() % 256);
    settings.loop = static_cast<std::uint8_t>(dice.next() & 1);
    player.setSettings(settings);
    if (trace)
        std::fprintf(stderr, "rate %d stereo %d voices %d loop %d\n", settings.mixingRate, settings.stereo,
                     settings.voices, settings.loop);

    // The order list starts on a stored pattern (the reader accepted the header).
    const std::size_t patternCount = data[0x26] | (data[0x27] << 8);
    const bool firstOrderPlays = (data[0x20] | data[0x21]) != 0 && data[0xC0] < patternCount;

    HookState hook;
    hook.player = &player;
    hook.voices = settings.voices;
    player.postTickHook = postTick;
    player.postTickData = &hook;

    std::vector<std::int16_t> samples;
    samples.reserve(2 * 8192);
    for (int round = 0; round < 2; ++round) {
        try {
            player.startOffline();
        } catch (const MikModException& e) {
            check(e.message != nullptr, "null failure text");
            return 0;
        }
        Module* m = player.module();
        check(m->currentPosition() == 0 && !m->isFinished(), "start from the beginning");
        const int ticks = round == 0 ? Ticks : Ticks / 6;
        bool finished = false;
        for (int t = 0; t < ticks; ++t) {
            const std::uint32_t dieFace = dice.next() % 32;
            if (dieFace == 0)
                m->nextPosition();
            else if (dieFace == 1)
                m->previousPosition();
            else if (dieFace == 2) {   // two requests within one row
                m->nextPosition();
                m->nextPosition();
            }
            const std::uint32_t expected = player.nextTickFrames();
            check(expected > 0 && expected <= static_cast<std::uint32_t>(settings.mixingRate), "next tick frames");
            samples.clear();
            const std::size_t frames = player.renderTick(samples);
            const std::size_t channels = settings.stereo ? 2 : 1;
            check(samples.size() == frames * channels, "samples per frame");
            check(frames <= static_cast<std::size_t>(settings.mixingRate), "tick length");
            const int pos = m->currentPosition(), row = m->currentRow();
            if (trace)
                std::fprintf(stderr, "round %d tick %d: %s pos %d row %d finished %d frames %zu\n", round, t,
                             dieFace == 0   ? "next"
                             : dieFace == 1 ? "previous"
                             : dieFace == 2 ? "next twice"
                                            : "-",
                             pos, row, m->isFinished(), frames);
            check(pos >= 0 && pos < 256, "position range");
            check(row >= 0 && row <= 256, "row range");
            if (finished)
                check(m->isFinished() && pos == 0, "finished stays finished");
            finished = m->isFinished();
            // A looping song only ends when it never had anything to play.
            if (finished && settings.loop)
                check(!firstOrderPlays, "finished while looping");
        }
        player.stop();
        check(m->currentPosition() == 0, "position after stop");
    }
    check(hook.calls > 0, "hook never ran");
    return 0;
}
