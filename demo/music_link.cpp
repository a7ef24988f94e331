// music_link.cpp -- tick capture, frame clock and level decay of the music state
#include "demo/music_link.h"

#include "demo/show_files.h"
#include "platform/clocks.h"

#include <algorithm>

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
}   // namespace

MusicLink::MusicLink() { clockNow = static_cast<std::int32_t>(platform::showTime()); }

void MusicLink::onPlayerTick()
{
    if (!linkedPlayer)
        return;
    const Module* module = linkedPlayer->module();
    if (!module)
        return;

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
}

void onPlayerTickAdapter(void* userData) { static_cast<MusicLink*>(userData)->onPlayerTick(); }

void MusicLink::sampleClock()
{
    clockPrevious = clockNow;
    clockNow = static_cast<std::int32_t>(platform::showTime());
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
    const platform::DataFileSearch module = findShowFile("mz-lu.it");
    try {
        player.loadModule(module.path.c_str());
    } catch (const MikModException& e) {
        reportUnloaded("music", module, e.message ? e.message : "");
        throw;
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
    player.start();
}

void MusicLink::musicStop(Player& player) { player.stop(); }
