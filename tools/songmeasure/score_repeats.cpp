// SPDX-License-Identifier: MIT
// score_repeats.cpp -- restated tracks of a module, read through libxmp
#include "tools/songmeasure/score_repeats.h"

#include <xmp.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace songmeasure {
namespace {

using Cell = std::tuple<int, int, int, int, int, int, int>;   // note, instrument, volume, two effects

// Lets a unique_ptr<void> own a loaded context. The module is released first because that call
// still needs the context that the second one frees.
struct ContextDeleter {
    void operator()(void* context) const
    {
        xmp_release_module(static_cast<xmp_context>(context));
        xmp_free_context(static_cast<xmp_context>(context));
    }
};

// Returns the rows of one channel of a pattern, or nothing when each event field in them is zero,
// which lets scoreRepeats skip silent tracks. The pattern must be a valid index.
std::vector<Cell> trackCells(const xmp_module& mod, int pattern, int channel)
{
    const xmp_pattern& p = *mod.xxp[pattern];
    const xmp_track& t = *mod.xxt[p.index[channel]];
    std::vector<Cell> cells;
    bool any = false;
    for (int row = 0; row < p.rows && row < t.rows; ++row) {
        const xmp_event& e = t.event[row];
        cells.emplace_back(e.note, e.ins, e.vol, e.fxt, e.fxp, e.f2t, e.f2p);
        any = any || e.note || e.ins || e.vol || e.fxt || e.fxp || e.f2t || e.f2p;
    }
    if (!any)
        cells.clear();
    return cells;
}

}   // namespace

ScoreRepeats scoreRepeats(const std::string& modulePath)
{
    xmp_context raw = xmp_create_context();
    if (raw == nullptr)
        throw std::runtime_error("libxmp has no memory for " + modulePath);
    // After a failed load there is no module to release, so the context is freed directly; the
    // owner below takes over once loading has succeeded.
    if (xmp_load_module(raw, const_cast<char*>(modulePath.c_str())) != 0) {
        xmp_free_context(raw);
        throw std::runtime_error("not a module libxmp reads: " + modulePath);
    }
    const std::unique_ptr<void, ContextDeleter> context(raw);
    xmp_module_info info{};
    xmp_get_module_info(raw, &info);
    const xmp_module& mod = *info.mod;

    ScoreRepeats r;
    // One map per channel, so the same cells on another channel count as new.
    std::vector<std::map<std::vector<Cell>, int>> heard(static_cast<std::size_t>(mod.chn));
    for (int pos = 0; pos < mod.len; ++pos) {
        const int pattern = mod.xxo[pos];
        if (pattern >= mod.pat)   // a skip marker
            continue;
        for (int ch = 0; ch < mod.chn; ++ch) {
            std::vector<Cell> cells = trackCells(mod, pattern, ch);
            if (cells.empty())
                continue;
            ++r.tracks;
            // The postfix increment yields the count before this hearing. With patterns A, B, A on
            // one channel, A and B differing, tracks is 3 and heardBefore 1.
            r.heardBefore += heard[static_cast<std::size_t>(ch)][std::move(cells)]++ > 0 ? 1 : 0;
        }
    }
    return r;
}

bool scoreHolds(const ScoreRepeats& r, const ScoreTargets& t)
{
    return r.share() >= t.minHeardBefore && r.share() <= t.maxHeardBefore;
}

}   // namespace songmeasure
