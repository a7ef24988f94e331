// SPDX-License-Identifier: MIT
// font_face.cpp -- the face's file found through fontconfig with the project's aliases
#include "render/font_face.h"

#include "fonts_conf.h"   // fontsConf: the aliases of render/fonts.conf, built in

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdlib>   // atexit
#include <memory>
#include <mutex>   // call_once
#include <vector>

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Made by the first lookup, destroyed by releaseConfig at exit.
std::atomic<FcConfig*> madeConfig{nullptr};

void releaseConfig()
{
    if (FcConfig* config = madeConfig.exchange(nullptr))
        FcConfigDestroy(config);
}

// The system configuration, then our aliases (their rules run last), then the font list.
FcConfig* fontConfig()
{
    static FcConfig* const config = [] {
        FontFace::releaseLookupsAtExit();
        FcConfig* c = FcInitLoadConfig();
        if (!c)
            return c;
        // complain: fontconfig names on stderr what it could not parse.
        FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(fontsConf), FcTrue);
        if (!FcConfigBuildFonts(c)) {
            FcConfigDestroy(c);
            c = nullptr;
        }
        madeConfig = c;
        return c;
    }();
    return config;
}

// Family names compare without case and without blanks ("DejaVuSans" = "dejavu sans").
bool sameFamily(const FcChar8* a, const FcChar8* b)
{
    auto lower = [](FcChar8 c) { return static_cast<FcChar8>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    for (;;) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (lower(*a) != lower(*b))
            return false;
        if (*a == 0)
            return true;
        ++a;
        ++b;
    }
}

bool isGenericFamily(const FcChar8* family)
{
    static const char* const generics[] = {"sans-serif", "serif", "monospace", "cursive", "fantasy",
                                           "system-ui",  "emoji", "math",      "sans",    "mono"};
    for (const char* g : generics)
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(g)) == 0)
            return true;
    return false;
}

// The names a request accepts: the family asked for and the names the
// configuration binds to it strongly (aliases such as ours, metric-compatible
// substitutes). Weakly bound names are fontconfig's general fallbacks.
std::vector<const FcChar8*> acceptedFamilies(FcPattern* request)
{
    std::vector<const FcChar8*> accepted;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int i = 0; FcPatternGetWithBinding(request, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (value.type != FcTypeString || binding == FcValueBindingWeak || isGenericFamily(value.u.s))
            continue;
        accepted.push_back(value.u.s);
    }
    return accepted;
}

}   // namespace

void FontFace::releaseLookupsAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(releaseConfig); });
}

FontFace::FontFace(const char* family, bool bold, bool italic)
{
    FcConfig* config = fontConfig();
    if (!config || !family || family[0] == '\0')
        return;

    const PatternPtr request(FcPatternCreate());
    if (!request)
        return;
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(request.get(), FC_WEIGHT, FcWeightFromOpenType(bold ? 700 : 400));
    FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);
    if (!FcConfigSubstitute(config, request.get(), FcMatchPattern))
        return;
    FcDefaultSubstitute(request.get());

    FcResult result = FcResultNoMatch;
    const PatternPtr match(FcFontMatch(config, request.get(), &result));
    if (!match || result != FcResultMatch)
        return;

    // Accept the match only if one of its family names is one the request binds.
    const std::vector<const FcChar8*> accepted = acceptedFamilies(request.get());
    bool related = false;
    FcChar8* matched = nullptr;
    for (int i = 0; !related && FcPatternGetString(match.get(), FC_FAMILY, i, &matched) == FcResultMatch; ++i)
        for (const FcChar8* name : accepted)
            if (sameFamily(matched, name)) {
                related = true;
                family_ = reinterpret_cast<const char*>(matched);
                break;
            }
    if (!related)
        return;

    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    file_ = reinterpret_cast<const char*>(file);

    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        transform_.xx = static_cast<FT_Fixed>(matrix->xx * 65536.0);
        transform_.xy = static_cast<FT_Fixed>(matrix->xy * 65536.0);
        transform_.yx = static_cast<FT_Fixed>(matrix->yx * 65536.0);
        transform_.yy = static_cast<FT_Fixed>(matrix->yy * 65536.0);
        hasTransform_ =
            transform_.xx != 0x10000 || transform_.xy != 0 || transform_.yx != 0 || transform_.yy != 0x10000;
    }
    // Emboldening only for a bold request: the Impact alias raises the weight of
    // every Impact request, which must not thicken the real face at weight 400.
    FcBool emboldenFlag = FcFalse;
    if (bold && FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &emboldenFlag) == FcResultMatch)
        embolden_ = emboldenFlag == FcTrue;

    openFile(index);
}
