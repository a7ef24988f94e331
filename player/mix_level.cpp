// SPDX-License-Identifier: MIT
// mix_level.cpp -- which tracker's mixing rules a module was written for, and the level they give
#include "player/mix_level.h"

#include "player/it_format.h"   // header size

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Little-endian reads that answer nothing past the end of the file.
struct Bytes {
    std::span<const std::uint8_t> b;

    bool has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::uint8_t u8(std::size_t at) const { return has(at, 1) ? b[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t{u16(at + 2)} << 16; }
    bool magic(std::size_t at, const char* text) const { return has(at, 4) && std::memcmp(&b[at], text, 4) == 0; }
};

// The header's fields this needs (offsets of the IT file header).
struct Header {
    std::uint16_t orders, instruments, samples, patterns, createdWith, compatibleWith, special;
    std::uint8_t highlightMinor, highlightMajor, separation, pitchWheelDepth, mixVolume;
    std::uint32_t reserved;
    bool unusedChannelPans;   // 0xFF in the channel pan table, which only ModPlug Tracker 1.09-1.16 writes

    explicit Header(const Bytes& f)
        : orders(f.u16(0x20)), instruments(f.u16(0x22)), samples(f.u16(0x24)), patterns(f.u16(0x26)),
          createdWith(f.u16(0x28)), compatibleWith(f.u16(0x2A)), special(f.u16(0x2E)), highlightMinor(f.u8(0x1E)),
          highlightMajor(f.u8(0x1F)), separation(f.u8(0x34)), pitchWheelDepth(f.u8(0x35)), mixVolume(f.u8(0x31)),
          reserved(f.u32(0x3C)), unusedChannelPans(false)
    {
        for (std::size_t ch = 0; ch < 64; ++ch)
            unusedChannelPans |= f.u8(0x40 + ch) == 0xFF;
    }
    bool signedOmpt(const Bytes& f) const { return f.magic(0x3C, "OMPT"); }
};

// Who saved the file, and whether the file was made by the ModPlug line of
// trackers in a way that asks for the legacy mixing rules.
struct Origin {
    std::string tracker;
    bool modPlugMade = false;
};

Origin originOf(const Header& h, const Bytes& f)
{
    char text[64];
    const std::uint16_t cwtv = h.createdWith, cmwt = h.compatibleWith;
    if ((cwtv & 0xF000) == 0x5000) {
        // OpenMPT writes its version here; signed "OMPT" unless it saved for compatibility.
        std::snprintf(text, sizeof text, "OpenMPT %X.%02X%s", (cwtv >> 8) & 0xF, cwtv & 0xFF,
                      h.signedOmpt(f) ? "" : " (compatibility export)");
        return {text, h.signedOmpt(f)};
    }
    if (cwtv == 0x0888 || cmwt == 0x0888)
        return {"OpenMPT 1.17-1.18", true};
    if (cwtv == 0x0217 && cmwt == 0x0200 && h.reserved == 0)
        return {h.unusedChannelPans ? "ModPlug Tracker 1.09-1.16" : "OpenMPT 1.17 (compatibility export)", true};
    if (cwtv == 0x0214 && cmwt == 0x0202 && h.reserved == 0)
        return {"ModPlug Tracker b3.3-1.09", true};
    if (cwtv == 0x0300 && cmwt == 0x0300 && h.reserved == 0 && h.orders == 256 && h.separation == 128 &&
        h.pitchWheelDepth == 0)
        return {"OpenMPT 1.17.02.20", true};
    switch (cwtv >> 12) {
    case 0:
        if (cwtv == 0x0214 && cmwt == 0x0200 && h.highlightMinor == 0 && h.highlightMajor == 0 && h.reserved == 0)
            return {"ModPlug Tracker 1.00a5", false};   // recognised only after the rules are chosen: compatible
        if (cwtv == 0x0214 && cmwt == 0x0214 && f.magic(0x3C, "CHBI"))
            return {"ChibiTracker", false};
        if (cwtv == 0)
            return {"unknown", false};
        if (cmwt > 0x0214)
            return {"Impulse Tracker 2.15", false};
        if (cwtv > 0x0214)
            std::snprintf(text, sizeof text, "Impulse Tracker 2.14p%d", cwtv - 0x0214);
        else
            std::snprintf(text, sizeof text, "Impulse Tracker %X.%02X", (cwtv >> 8) & 0xF, cwtv & 0xFF);
        return {text, false};
    case 1:
        std::snprintf(text, sizeof text, "Schism Tracker (%04X)", cwtv);
        return {text, false};
    case 4:
        return {"pyIT", false};
    case 6:
        return {"BeRoTracker", false};
    case 7:
        return {"ITMCK", false};
    default:
        std::snprintf(text, sizeof text, "unknown (%04X)", cwtv);
        return {text, false};
    }
}

bool asciiChunkId(std::uint32_t id) { return !(id & 0x80808080u) && (id & 0x60606060u); }

// BeRoTracker leaves a "MODU" chunk among the mix-plugin chunks that follow
// the header's tables; its files look like ModPlug's but mix by the compatible rules.
bool beRoTrackerChunk(const Header& h, const Bytes& f)
{
    std::size_t at =
        itformat::HeaderBytes + std::size_t{h.orders} + 4 * (std::size_t{h.instruments} + h.samples + h.patterns);
    std::size_t firstBlock = f.b.size();
    for (std::size_t i = 0; i < std::size_t{h.instruments} + h.samples + h.patterns; ++i)
        if (const std::uint32_t p = f.u32(itformat::HeaderBytes + h.orders + 4 * i); p != 0 && p >= at)
            firstBlock = std::min<std::size_t>(firstBlock, p);
    if (h.special & 0x02)   // the edit history
        at += 2 + 8 * std::size_t{f.u16(at)};
    for (const char* named : {"PNAM", "CNAM"})
        if (f.magic(at, named))
            at += 8 + std::size_t{f.u32(at + 4)};
    while (at + 8 <= firstBlock && f.has(at, 8)) {
        for (const char* block : {"IMPI", "IMPS", "XTPM", "STPM"})
            if (f.magic(at, block))
                return false;
        if (f.magic(at, "MODU"))
            return true;
        at += 8 + std::size_t{f.u32(at + 4)};
    }
    return false;
}

// Where the extension blocks begin: after the last pattern or sample data.
std::size_t extensionsStart(const Header& h, const Bytes& f)
{
    const std::size_t table = itformat::HeaderBytes + std::size_t{h.orders};
    std::size_t end = 0;
    std::optional<std::size_t> compressedLast;   // data start of a compressed sample that ends last
    for (std::size_t i = 0; i < h.patterns; ++i)
        if (const std::uint32_t p = f.u32(table + 4 * (std::size_t{h.instruments} + h.samples + i)); p != 0)
            end = std::max<std::size_t>(end, std::size_t{p} + 8 + f.u16(p));
    for (std::size_t i = 0; i < h.samples; ++i) {
        const std::uint32_t s = f.u32(table + 4 * (std::size_t{h.instruments} + i));
        const std::uint8_t flags = f.u8(s + 0x12);
        const std::uint32_t frames = f.u32(s + 0x30), data = f.u32(s + 0x48);
        if (!f.magic(s, "IMPS") || !(flags & 0x01) || frames == 0)
            continue;
        if (flags & 0x08) {
            if (data >= end)
                compressedLast = data;
            end = std::max<std::size_t>(end, data);
            continue;
        }
        const std::size_t bytes = std::size_t{frames} * ((flags & 0x02) ? 2 : 1) * ((flags & 0x04) ? 2 : 1);
        const std::size_t sampleEnd = std::size_t{data} + bytes;
        if (sampleEnd > end) {
            end = sampleEnd;
            compressedLast.reset();
        }
    }
    if (compressedLast) {
        // A compressed sample's length is only known by walking its blocks (each led by its size).
        std::size_t at = *compressedLast;
        while (f.has(at, 4) && !((f.magic(at, "XTPM") || f.magic(at, "STPM")) && asciiChunkId(f.u32(at + 4))))
            at += 2 + std::size_t{f.u16(at)};
        end = at;
    }
    return end;
}

struct Extensions {
    bool instrumentBlock = false;      // "XTPM": a ModPlug-line tracker saved the file
    std::optional<int> rules;          // "PMM.": the mixing rules, by that tracker's numbering
    std::optional<int> samplePreAmp;   // "SPA.": the pre-amp beyond the header's 0..128
    std::optional<int> channels;       // "C...": the channel count
};

Extensions readExtensions(const Header& h, const Bytes& f)
{
    Extensions x;
    std::size_t at = extensionsStart(h, f);
    if (f.magic(at, "XTPM")) {
        x.instrumentBlock = true;
        at += 4;
        // Each field: id, size per instrument, then that many bytes for every instrument.
        while (f.has(at, 6) && !f.magic(at, "STPM") && !f.magic(at, "228\x04") && asciiChunkId(f.u32(at)))
            at += 6 + std::size_t{f.u16(at + 4)} * h.instruments;
    }
    if (!f.magic(at, "STPM"))
        return x;
    at += 4;
    while (f.has(at, 7) && !f.magic(at, "228\x04") && asciiChunkId(f.u32(at))) {
        const std::size_t size = f.u16(at + 4);
        if (!f.has(at + 6, size))
            break;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i)
            value |= std::uint32_t{f.u8(at + 6 + i)} << (8 * i);
        if (f.magic(at, ".MMP"))
            x.rules = static_cast<int>(value);
        else if (f.magic(at, ".APS"))
            x.samplePreAmp = static_cast<int>(std::min<std::uint32_t>(value, 2000));
        else if (f.magic(at, "...C"))
            x.channels = static_cast<int>(std::min<std::uint32_t>(value, 127));
        at += 6 + size;
    }
    return x;
}

// The rules a "PMM." value names: 0 the original mixer, 1 and 2 its first
// revisions (the same sample levels), 3 a revision without the global pre-amp
// and without headroom, 4 and 5 the compatible rules; anything else is read
// as the original.
MixRules rulesNamed(int value)
{
    switch (value) {
    case 3:
        return MixRules::NoHeadroom;
    case 4:
    case 5:
        return MixRules::Compatible;
    default:
        return MixRules::Legacy;
    }
}

int usedChannels(const ItStructure& song)
{
    int highest = 0;
    for (const auto& pattern : song.patterns)
        for (const ItEvent& e : pattern->events)
            if (e.cell.mask & (CellNote | CellInstrument | CellVolume | CellCommand))
                highest = std::max(highest, e.channel + 1);
    return std::max(highest, 1);
}

}   // namespace

LevelTerms levelTerms(const ItStructure& song, std::span<const std::uint8_t> file)
{
    const Bytes f{file};
    const Header h(f);
    Origin origin = originOf(h, f);
    const Extensions x = readExtensions(h, f);
    const bool beRo = beRoTrackerChunk(h, f);

    LevelTerms t;
    t.tracker = beRo ? "BeRoTracker" : origin.tracker;
    t.rules = (origin.modPlugMade || x.instrumentBlock) && !beRo ? MixRules::Legacy : MixRules::Compatible;
    if (x.rules)
        t.rules = rulesNamed(*x.rules);
    t.channels = std::max(usedChannels(song), x.channels.value_or(1));
    t.mixVolume = x.samplePreAmp.value_or(std::min<int>(song.mixVolume, 128));
    t.gain = mixGain(t.rules, t.channels, t.mixVolume);
    return t;
}

// Neither the song's global volume nor the stereo separation enters here:
// libxmp applies the global volume to every voice as the compatible rules do
// (the legacy rules fold it into the voice volume, to the same effect), and
// both mixers ignore the header's pan separation and mix the channel pans as
// written, at full separation (the player asks libxmp for 100 %).
double mixGain(MixRules rules, int channels, int mixVolume)
{
    // libxmp mixes every module as Impulse Tracker mixes one of mix volume 64:
    // a full-volume sample panned to one side comes out at half of full scale.
    constexpr double libxmpMixVolume = 64.0;
    const double mixVolumeGain = mixVolume / libxmpMixVolume;
    switch (rules) {
    case MixRules::Compatible:
        return mixVolumeGain;
    case MixRules::NoHeadroom:
        // The compatible mix without its one bit of headroom.
        return mixVolumeGain * 2.0;
    case MixRules::Legacy:
        break;
    }
    // The legacy mixer: its global pre-amp (128 where 64 is unity) doubles the
    // mix volume, a pre-attenuation by the channel count (the table holds the
    // divisor per pair of channels, 128 being unity, 31 channels at most)
    // softens it again, and it keeps four bits of headroom where the compatible
    // mixer keeps one, but divides by 128 where that one divides by 256:
    // 2 * (128 / divisor) * 2 / 8 = 64 / divisor of the compatible level.
    static constexpr std::array<int, 16> preAttenuation = {0x60, 0x60, 0x60, 0x70, 0x80, 0x88, 0x90, 0x98,
                                                           0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC};
    constexpr double legacyPreAmp = 128.0 / 64.0;
    constexpr double legacyHeadroom = (256.0 / 128.0) / (16.0 / 2.0);   // /128 and 4 bits against /256 and 1 bit
    const int divisor = preAttenuation[static_cast<std::size_t>(std::clamp(channels, 1, 31) / 2)];
    return mixVolumeGain * legacyPreAmp * (128.0 / divisor) * legacyHeadroom;
}
