// SPDX-License-Identifier: MIT
// music_link.cpp -- tick capture, frame clock and level decay of the music state
#include "demo/music_link.h"

#include "data/show_contract.h"   // show::moduleFile
#include "demo/show_files.h"
#include "platform/clocks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>   // write

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

// A measuring aid, off unless DEMO_SHOWN_ROWS_FD names an open file: each
// frame whose music state stands at a new row writes "row POSITION ROW" there
// before it is drawn (bench/picture_lead_bench times the frames' swaps).
void noteShownRow(int position, int row)
{
    static const int fd = std::getenv("DEMO_SHOWN_ROWS_FD") ? std::atoi(std::getenv("DEMO_SHOWN_ROWS_FD")) : -1;
    static int noted = -1;
    if (fd < 0 || position * 256 + row == noted)
        return;
    noted = position * 256 + row;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "row %d %d\n", position, row);
    if (write(fd, line, static_cast<std::size_t>(n)) != n)
        noted = -1;
}
}   // namespace

MusicLink::MusicLink() { clockNow = static_cast<std::int32_t>(platform::showTime()); }

MusicFrame MusicLink::musicFrame() const
{
    MusicFrame frame;
    frame.clock = clockNow;
    frame.previousClock = clockPrevious;
    frame.position = songPosition.load(relaxed);
    frame.row = songRow.load(relaxed);
    frame.channelCount = channelCount.load(relaxed);
    frame.ringSegments = ringSegments.load(relaxed);
    for (int i = 0; i < 64; ++i) {
        const ChannelEntry& entry = ChannelSnapshot[i];
        ChannelState& channel = frame.channels[i];
        channel.instrument = entry.instrument.load(relaxed);
        channel.level = entry.level.load(relaxed);
        channel.note = entry.note.load(relaxed);
        channel.mask = entry.mask.load(relaxed);
    }
    return frame;
}

void MusicLink::publish(const MusicFrame& state)
{
    clockNow = state.clock;
    clockPrevious = state.previousClock;
    songPosition.store(state.position, relaxed);
    songRow.store(state.row, relaxed);
    channelCount.store(state.channelCount, relaxed);
    ringSegments.store(state.ringSegments, relaxed);
    for (int i = 0; i < 64; ++i) {
        ChannelEntry& entry = ChannelSnapshot[i];
        const ChannelState& channel = state.channels[i];
        entry.instrument.store(channel.instrument, relaxed);
        entry.level.store(channel.level, relaxed);
        entry.note.store(channel.note, relaxed);
        entry.mask.store(channel.mask, relaxed);
    }
}

void MusicLink::onPlayerTick()
{
    if (!linkedPlayer)
        return;
    const Module* module = linkedPlayer->module();
    if (!module)
        return;
    if (const int delay = pictureDelayMs.load(relaxed); delay > 0) {
        queueTick(delay);
        return;
    }

    if (songRow.load(relaxed) == 0)
        ringSegments.store(ringSegments.load(relaxed) - 1, relaxed);
    const int row = module->currentRow();
    if (row == songRow.load(relaxed))
        return;   // no row with a new number began

    const int count = std::clamp(module->usedVoices(), 0, 64);
    channelCount.store(count, relaxed);
    const RowCell* cells = module->rowCells();
    for (int i = 0; i < count; ++i) {
        const RowCell& cell = cells[i];
        if (cell.mask == 0)
            continue;
        ChannelEntry& entry = ChannelSnapshot[i];
        entry.level.store(255, relaxed);
        entry.instrument.store(cell.instrument, relaxed);
        entry.note.store(cell.note, relaxed);
        entry.mask.store(cell.mask, relaxed);
    }
    if (ringSegments.load(relaxed) < count)
        ringSegments.store(count, relaxed);
    songRow.store(row, relaxed);
    songPosition.store(module->currentPosition(), relaxed);
    mixerRow = row;
}

// The same capture as onPlayerTick's, into the queue. A queue the main thread
// has not emptied for over a second drops the tick: the picture misses it.
void MusicLink::queueTick(int delayMs)
{
    const Module* module = linkedPlayer->module();
    const std::uint32_t head = pendingHead.load(relaxed);
    if (head - pendingTail.load(std::memory_order_acquire) >= queuedTicks)
        return;
    TickState& tick = pending[head % queuedTicks];
    tick.dueMs = static_cast<std::int32_t>(platform::showTime()) + delayMs;
    tick.rowZero = mixerRow == 0;
    const int row = module->currentRow();
    tick.newRow = row != mixerRow;
    if (tick.newRow) {
        tick.count = std::clamp(module->usedVoices(), 0, 64);
        const RowCell* cells = module->rowCells();
        for (int i = 0; i < tick.count; ++i) {
            tick.mask[i] = cells[i].mask;
            tick.instrument[i] = cells[i].instrument;
            tick.note[i] = cells[i].note;
        }
        tick.row = row;
        tick.position = module->currentPosition();
        mixerRow = row;
    }
    pendingHead.store(head + 1, std::memory_order_release);
}

void MusicLink::apply(const TickState& tick)
{
    if (tick.rowZero)
        ringSegments.store(ringSegments.load(relaxed) - 1, relaxed);
    if (!tick.newRow)
        return;
    channelCount.store(tick.count, relaxed);
    for (int i = 0; i < tick.count; ++i) {
        if (tick.mask[i] == 0)
            continue;
        ChannelEntry& entry = ChannelSnapshot[i];
        entry.level.store(255, relaxed);
        entry.instrument.store(tick.instrument[i], relaxed);
        entry.note.store(tick.note[i], relaxed);
        entry.mask.store(tick.mask[i], relaxed);
    }
    if (ringSegments.load(relaxed) < tick.count)
        ringSegments.store(tick.count, relaxed);
    songRow.store(tick.row, relaxed);
    songPosition.store(tick.position, relaxed);
}

void MusicLink::applyDueTicks(std::int32_t nowMs)
{
    const std::uint32_t head = pendingHead.load(std::memory_order_acquire);
    std::uint32_t tail = pendingTail.load(relaxed);
    for (; tail != head; ++tail) {
        const TickState& tick = pending[tail % queuedTicks];
        // The clock wraps: compare the difference as a signed value.
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs) - static_cast<std::uint32_t>(tick.dueMs)) < 0)
            break;
        apply(tick);
    }
    pendingTail.store(tail, std::memory_order_release);
}

void onPlayerTickAdapter(void* userData) { static_cast<MusicLink*>(userData)->onPlayerTick(); }

void MusicLink::sampleClock()
{
    clockPrevious = clockNow;
    clockNow = static_cast<std::int32_t>(platform::showTime());
    // A frame is seen when it is presented, about one frame after it begins,
    // and a tick falls due half a frame before the frame that applies it, on
    // average: so apply what falls due within a frame and a half (the last
    // frame's time, at most 16 ms, so that after a slow frame the picture
    // runs ahead by little). The clock wraps: the sums are taken modulo 2^32.
    const std::uint32_t lastFrameMs = static_cast<std::uint32_t>(clockNow) - static_cast<std::uint32_t>(clockPrevious);
    const std::uint32_t aheadMs = std::min<std::uint32_t>(lastFrameMs, 16) * 3 / 2;
    applyDueTicks(static_cast<std::int32_t>(static_cast<std::uint32_t>(clockNow) + aheadMs));
    noteShownRow(songPosition.load(relaxed), songRow.load(relaxed));
}

void MusicLink::decayLevels()
{
    // The clock wraps: take the difference modulo 2^32, then as a signed value.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(clockNow) - static_cast<std::uint32_t>(clockPrevious));
    const std::int32_t d = elapsed / 2;
    const int segments = std::min(ringSegments.load(relaxed), 64);
    for (int k = 0; k < segments; ++k) {
        std::atomic<std::uint8_t>& level = ChannelSnapshot[k].level;
        std::uint8_t old = level.load(relaxed);
        while (old != 0) {
            const auto lowered = static_cast<std::uint8_t>(std::clamp<std::int32_t>(old - d, 0, 255));
            // A 255 stored by the capture in between makes the exchange fail and is decayed from anew.
            if (level.compare_exchange_weak(old, lowered, relaxed, relaxed))
                break;
        }
    }
}

void MusicLink::musicSetup(Player& player, TickHook preTickHook, void* preTickData, PlayerDevice device)
{
    const platform::DataFileSearch module = findShowFile(show::moduleFile);
    std::exception_ptr failure;
    try {
        player.loadModule(module.path.c_str());
    } catch (const MikModException&) {
        failure = std::current_exception();
    }
    musicSetup(player, module, failure, preTickHook, preTickData, device);
}

void MusicLink::musicSetup(Player& player, const platform::DataFileSearch& file, const std::exception_ptr& loadFailure,
                           TickHook preTickHook, void* preTickData, PlayerDevice device)
{
    if (loadFailure) {
        try {
            std::rethrow_exception(loadFailure);
        } catch (const MikModException& e) {
            loadFailureText = reportUnloaded("music", file, e.message ? e.message : "");
            throw;
        }
    }
    PlayerSettings settings;
    player.getSettings(settings);
    settings.device = device;
    settings.loop = 0;
    player.setSettings(settings);
    player.preTickHook = preTickHook;
    player.preTickData = preTickData;
    player.postTickHook = onPlayerTickAdapter;
    player.postTickData = this;
    linkPlayer(player);
}

void MusicLink::musicStart(Player& player)
{
    if (!player.module())
        return;
    linkPlayer(player);
    mixerRow = songRow.load(relaxed);
    pendingTail.store(pendingHead.load());
    player.start();
}

void MusicLink::musicStop(Player& player) { player.stop(); }
