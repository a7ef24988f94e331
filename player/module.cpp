// SPDX-License-Identifier: MIT
// module.cpp -- the song's tick: libxmp renders, our pattern rows decide rows, positions and the end
//
// Each tick runs one xmp_play_frame. When libxmp begins a new row we compare
// where it went with the order-list rules of this player:
// - a pending jump request is taken at that row boundary: libxmp is moved to
//   the target and the tick is rendered again there (libxmp would otherwise
//   jump at once, in the middle of a row);
// - when the order list runs out (an end marker 255, or past its last entry)
//   libxmp would wrap to the start of its sub-song; we either finish the song
//   (loop off) or continue at position 0 (loop on);
// - with loop off a row the song has already played (a jump back, other than
//   a pattern loop) finishes it too: from there it would repeat for ever
//   (played_rows.h, the rule the capture's song end follows as well).
#include "player/module.h"

#include "player/it_format.h"   // command numbers, order entries
#include "player/mix_level.h"
#include "player/soft_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
namespace Cmd = itformat::Cmd;
using itformat::loopsBack;
}   // namespace

Module::Module(Key, ItStructure structure, XmpHandle handle, std::span<const std::uint8_t> file)
    : song(std::move(structure)), xmp(std::move(handle)), levelGain(levelTerms(song, file).gain)
{
    xmp_module_info info{};
    xmp_get_module_info(xmp.get(), &info);
    trackCount = info.mod ? std::clamp(info.mod->chn, 0, XMP_MAX_CHANNELS) : 0;
}

Module::~Module() { end(); }

void Module::nextPosition()
{
    if (!playing.load(std::memory_order_relaxed) || isFinished())
        return;
    silenceRequest.store(true, std::memory_order_relaxed);
    jumpRequest.store(currentPosition() + 1, std::memory_order_relaxed);
}

void Module::previousPosition()
{
    if (!playing.load(std::memory_order_relaxed) || isFinished())
        return;
    silenceRequest.store(true, std::memory_order_relaxed);
    const int pos = currentPosition();
    jumpRequest.store(pos > 0 ? pos - 1 : NoJump, std::memory_order_relaxed);
}

void Module::begin(const Options& chosen)
{
    end();
    options = chosen;
    outputChannels = chosen.stereo ? 2 : 1;
    xmp_context ctx = xmp.get();
    // libxmp draws its random volume and pan variations from the C library's
    // rand(): a fixed seed at every start makes two renders of a song identical.
    std::srand(0x1D);
    xmp_set_player(ctx, XMP_PLAYER_VOICES, std::clamp(chosen.voices, 1, 128));
    if (xmp_start_player(ctx, chosen.rate, chosen.stereo ? 0 : XMP_FORMAT_MONO) != 0)
        throw MikModException{"Failed setting primary buffer format : specified WAVE format not supported"};
    xmp_set_player(ctx, XMP_PLAYER_INTERP, chosen.interpolate ? XMP_INTERP_LINEAR : XMP_INTERP_NEAREST);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);   // channel pans as written, full separation
    xmp_set_player(ctx, XMP_PLAYER_AMP, 0);     // half level: restoreLevel doubles it without clipping
    setMixerVolume(mixerVolume(appliedVolume));
    xmp_get_frame_info(ctx, &frame);
    tempo = frame.bpm > 0 ? frame.bpm : 125;

    cells = {};
    if (!chosen.loop)
        played.reserve(static_cast<int>(song.orders.size()));   // no allocation on the mixer thread
    played.restart();
    rowsStarted = false;
    muted = false;
    lastVirtualUsed = 0;
    voicesInUse.store(0, std::memory_order_relaxed);
    jumpRequest.store(NoJump, std::memory_order_relaxed);
    silenceRequest.store(false, std::memory_order_relaxed);
    position.store(0, std::memory_order_relaxed);
    row.store(0, std::memory_order_relaxed);
    finished.store(false, std::memory_order_relaxed);
    playing.store(true, std::memory_order_relaxed);
}

void Module::end()
{
    if (!playing.load(std::memory_order_relaxed))
        return;
    playing.store(false, std::memory_order_relaxed);
    xmp_end_player(xmp.get());
    position.store(0, std::memory_order_relaxed);
    jumpRequest.store(NoJump, std::memory_order_relaxed);
}

int Module::mixerVolume(int percent) const
{
    return std::clamp(static_cast<int>(std::lround(percent * levelGain)), 0, 200);
}

void Module::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 200);
    if (percent == appliedVolume)
        return;
    appliedVolume = percent;
    if (playing.load(std::memory_order_relaxed))
        setMixerVolume(mixerVolume(percent));
}

void Module::setMixerVolume(int value)
{
    // libxmp scales only the pattern channels by its master volume; the notes
    // that go on in the background after a new note (new note actions) play on
    // its further virtual channels, which follow the volume it keeps for
    // sound effects. Both get the same level.
    xmp_set_player(xmp.get(), XMP_PLAYER_VOLUME, value);
    xmp_set_player(xmp.get(), XMP_PLAYER_SMIX_VOLUME, value);
}

std::uint32_t Module::nextTickFrames() const
{
    return static_cast<std::uint32_t>(options.rate) * 125u / (static_cast<std::uint32_t>(tempo) * 50u);
}

Module::TickAudio Module::silence()
{
    const std::size_t frames = std::min<std::size_t>(nextTickFrames(), quiet.size() / 2);
    return TickAudio{quiet.data(), frames};
}

const ItPattern* Module::patternAt(int pos) const
{
    if (pos < 0 || pos >= static_cast<int>(song.orders.size()))
        return nullptr;
    const std::size_t pattern = song.orders[static_cast<std::size_t>(pos)];
    return pattern < song.patterns.size() ? song.patterns[pattern].get() : nullptr;
}

int Module::resolve(int start, bool request) const
{
    const int count = static_cast<int>(song.orders.size());
    if (request && (start < 0 || start >= count))
        start = 0;
    for (int i = std::max(start, 0); i < count; ++i) {
        const std::uint8_t entry = song.orders[static_cast<std::size_t>(i)];
        if (entry == itformat::OrderEnd)
            return SongEnd;
        if (entry < song.patterns.size())
            return i;   // OrderSkip and missing patterns are passed over
    }
    return SongEnd;
}

int Module::jumpTargetIn(int pos, int r) const
{
    int target = NoJump;
    if (const ItPattern* p = patternAt(pos))
        for (const ItEvent& e : p->row(r))
            if ((e.cell.mask & CellCommand) && e.cell.command == Cmd::B)
                target = e.cell.commandValue;
    return target;
}

bool Module::loopsBackIn(int pos, int r) const
{
    if (const ItPattern* p = patternAt(pos))
        for (const ItEvent& e : p->row(r))
            if ((e.cell.mask & CellCommand) && loopsBack(e.cell.command, e.cell.commandValue))
                return true;
    return false;
}

bool Module::orderChanged(int fromPos, int fromRow, int toPos, int toRow) const
{
    if (toPos != fromPos)
        return true;
    const ItPattern* p = patternAt(fromPos);
    const int rows = p ? p->rowCount : 64;
    bool flow = false, loop = false;
    if (p)
        for (const ItEvent& e : p->row(fromRow)) {
            if (!(e.cell.mask & CellCommand))
                continue;
            flow |= e.cell.command == Cmd::B || e.cell.command == Cmd::C;
            loop |= loopsBack(e.cell.command, e.cell.commandValue);
        }
    if (flow)
        return true;   // B or C: libxmp went through its order list
    if (fromRow + 1 < rows)
        return false;   // an ordinary next row, a repeat or a loop
    if (toRow == fromRow)
        return false;                     // the last row repeated
    return !(loop && toRow <= fromRow);   // a pattern loop jumped back
}

void Module::enterRow(int pos, int newRow)
{
    for (RowCell& c : cells)
        c.mask = 0;
    if (const ItPattern* p = patternAt(pos))
        for (const ItEvent& e : p->row(newRow)) {
            RowCell& c = cells[e.channel];
            const RowCell& src = e.cell;
            c.mask |= src.mask;
            if (src.mask & CellNote)
                c.note = src.note;
            if (src.mask & CellInstrument)
                c.instrument = src.instrument;
            if (src.mask & CellVolume)
                c.volumeColumn = src.volumeColumn;
            if (src.mask & CellCommand) {
                c.command = src.command;
                c.commandValue = src.commandValue;
            }
        }
    position.store(pos, std::memory_order_relaxed);
    row.store(newRow, std::memory_order_relaxed);
    muted = false;
}

void Module::finish(int lastRow)
{
    // The tick ends at once: no row is read. Voices are cut with it.
    position.store(0, std::memory_order_relaxed);
    row.store(lastRow, std::memory_order_relaxed);
    finished.store(true, std::memory_order_relaxed);
    jumpRequest.store(NoJump, std::memory_order_relaxed);
}

void Module::repositionAndReplay(int target, const xmp_frame_info& now)
{
    xmp_context ctx = xmp.get();
    if (target == now.pos) {
        if (now.row != 0)
            xmp_set_row(ctx, 0);
        else
            return;   // libxmp already stands there
    } else {
        xmp_set_position(ctx, target);
    }
    if (xmp_play_frame(ctx) != 0)
        return;   // the caller sees libxmp's state as it is
    xmp_get_frame_info(ctx, &frame);
}

void Module::silenceOnRequest()
{
    if (!silenceRequest.exchange(false, std::memory_order_relaxed))
        return;
    for (int ch = 0; ch < trackCount; ++ch) {
        xmp_event cut{};
        cut.note = XMP_KEY_CUT;
        xmp_inject_event(xmp.get(), ch, &cut);
    }
    muted = true;
}

bool Module::takeJumpRequest(int request, int fromRow)
{
    int target = resolve(request, true);
    if (target == SongEnd && !options.loop) {
        finish(fromRow + 1);
        return false;
    }
    if (target == SongEnd)
        target = resolve(0, true);
    if (target != SongEnd)
        repositionAndReplay(target, frame);
    played.restart();   // the listener chose where to go: what was played before no longer counts
    return true;
}

bool Module::followOrderList(int fromPos, int fromRow)
{
    const int jump = jumpTargetIn(fromPos, fromRow);
    const int target = jump != NoJump ? resolve(jump, true) : resolve(fromPos + 1, false);
    if (target != SongEnd)
        return true;
    if (!options.loop) {
        finish(fromRow + 1);
        return false;
    }
    const int restart = resolve(0, true);
    if (restart != SongEnd && restart != frame.pos)
        repositionAndReplay(restart, frame);
    return true;
}

bool Module::firstTimeHere(int fromRow)
{
    if (options.loop || played.enter(frame.pos, frame.row, loopsBackIn(frame.pos, frame.row)))
        return true;
    finish(fromRow + 1);
    return false;
}

bool Module::startRow(int fromPos, int fromRow)
{
    // libxmp 4.5 can step to row -1: a pattern loop back to row 0 taken on
    // a row that also holds a row delay (SBx with SEx), or such a loop or
    // delay left pending by an earlier play. Row 0 of that position is meant.
    if (frame.row < 0)
        repositionAndReplay(frame.pos, frame);
    if (!rowsStarted) {
        rowsStarted = true;
    } else if (const int request = jumpRequest.exchange(NoJump, std::memory_order_relaxed); request != NoJump) {
        if (!takeJumpRequest(request, fromRow))
            return false;
    } else if (orderChanged(fromPos, fromRow, frame.pos, frame.row)) {
        if (!followOrderList(fromPos, fromRow))
            return false;
    }
    if (!firstTimeHere(fromRow))
        return false;
    enterRow(frame.pos, frame.row);
    return true;
}

Module::TickAudio Module::renderedAudio()
{
    const std::size_t frames =
        static_cast<std::size_t>(frame.buffer_size) / (2u * static_cast<unsigned>(outputChannels));
    if (muted || !frame.buffer) {
        const std::size_t n = std::min(frames, quiet.size() / 2);
        return TickAudio{quiet.data(), n};
    }
    const std::size_t n = std::min(frames, leveled.size() / static_cast<std::size_t>(outputChannels));
    restoreLevel(static_cast<const std::int16_t*>(frame.buffer), leveled.data(),
                 n * static_cast<std::size_t>(outputChannels));
    return TickAudio{leveled.data(), n};
}

Module::TickAudio Module::tick()
{
    if (!playing.load(std::memory_order_relaxed) || isFinished())
        return silence();
    xmp_context ctx = xmp.get();
    voicesInUse.store(std::min(lastVirtualUsed, std::clamp(options.voices, 1, 128)), std::memory_order_relaxed);
    silenceOnRequest();

    const int fromPos = currentPosition(), fromRow = currentRow();
    if (xmp_play_frame(ctx) != 0) {
        finish(fromRow + 1);
        return silence();
    }
    xmp_get_frame_info(ctx, &frame);
    if (frame.frame == 0 && !startRow(fromPos, fromRow))
        return silence();
    lastVirtualUsed = frame.virt_used;
    tempo = frame.bpm > 0 ? frame.bpm : tempo;
    return renderedAudio();
}
