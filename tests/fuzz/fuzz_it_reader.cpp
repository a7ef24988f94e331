// SPDX-License-Identifier: MIT
// fuzz_it_reader.cpp -- libFuzzer target: the IT structure reader on arbitrary bytes
//
// Every input either gives a structure whose tables and rows hold together
// or fails with one of the reader's own texts; anything else aborts.
#include "player/it_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Compares by content, not by pointer. A new or reworded reader text must be listed here too, or
// the first input that raises it aborts the run.
bool knownText(const char* text)
{
    static const char* const texts[] = {
        "Unknown module type",
        "Old impulse formats are not supported",
        "Can't load compressed modules",
        "Header too short",
        "Nothing to play, no orders",
        "Not an instrument",
        "Not a sample",
        sampleDataCutText,
        samplesOverrunText,
        "Invalid pattern",
    };
    for (const char* t : texts)
        if (std::strcmp(text, t) == 0)
            return true;
    return false;
}

void checkPattern(const ItPattern& p)
{
    check(p.rowCount == 64 || (p.rowCount >= 32 && p.rowCount <= 200), "row count");
    // The table holds running offsets into events, with one entry more than there are rows: 64
    // rows need 65 entries. Equal neighbours are allowed, as for a row without events.
    if (!p.rowStart.empty()) {
        check(p.rowStart.size() == static_cast<std::size_t>(p.rowCount) + 1, "row table size");
        check(p.rowStart.front() == 0 && p.rowStart.back() == p.events.size(), "row table ends");
        for (std::size_t i = 1; i < p.rowStart.size(); ++i)
            check(p.rowStart[i - 1] <= p.rowStart[i], "row order");
    } else {
        check(p.events.empty(), "events without rows");
    }
    std::size_t seen = 0;
    // Asks for one row beyond either end on purpose, -1 and 64 for a 64-row pattern. Events
    // returned there as well would push the total past events.size().
    for (int r = -1; r <= p.rowCount; ++r)
        for (const ItEvent& e : p.row(r)) {
            check(e.channel < 64, "channel");
            check(e.cell.mask != 0 && e.cell.mask <= 0x0F, "cell mask");
            ++seen;
        }
    check(seen == p.events.size(), "rows cover the events");
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const ItStructure s = readItStructure(std::span<const std::uint8_t>(data, size));
        // Must come first: the size test guards the memcmp and the header bytes read below.
        check(size >= 0xC0 && std::memcmp(data, "IMPM", 4) == 0, "accepted without a header");
        check(s.name.size() <= 26, "name length");
        // Counts are stored low byte first: bytes 0x03, 0x01 mean 3 + 256 = 259 orders.
        check(s.orders.size() == static_cast<std::size_t>(data[0x20] | (data[0x21] << 8)), "order count");
        check(s.patterns.size() == static_cast<std::size_t>(data[0x26] | (data[0x27] << 8)), "pattern count");
        bool playable = false;
        // Values 254 and 255 do not count as something to play, so a list of only those must have
        // been refused.
        for (const std::uint8_t o : s.orders)
            playable |= o < 254;
        check(playable, "accepted without orders");
        for (const auto& p : s.patterns) {
            check(p != nullptr, "null pattern");
            checkPattern(*p);
        }
    } catch (const MikModException& e) {
        // A failed check aborts instead of throwing, so it cannot end up here; other exception
        // types are not caught.
        check(e.message != nullptr && knownText(e.message), "unknown failure text");
    }
    return 0;
}
