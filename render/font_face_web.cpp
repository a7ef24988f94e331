// SPDX-License-Identifier: MIT
// font_face_web.cpp -- FreeType faces by family name in the browser, from the faces packed with the page
//
// The browser build has no fontconfig and no font folders: the DejaVu faces
// the native show falls back on are packed into the page's file system under
// /fonts, and the project's aliases (render/fonts.conf) are this table:
// "Impact" is DejaVu Sans Condensed, always bold; "Wingdings" and
// "DejaVu Sans" are DejaVu Sans. Only the faces the show draws with are
// packed (the titles' bold oblique Impact, the plain Wingdings): a style the
// table lacks is made from the nearest face as fontconfig makes it, a missing
// italic sheared, a missing bold emboldened.
#include "render/font_face.h"

#include <cctype>
#include <string>

namespace {

struct PackedFace {
    const char* family;   // lower case, without blanks
    bool bold;
    bool italic;
    const char* file;
};

constexpr PackedFace packedFaces[] = {
    {"impact", true, true, "/fonts/DejaVuSansCondensed-BoldOblique.ttf"},
    {"dejavusanscondensed", true, true, "/fonts/DejaVuSansCondensed-BoldOblique.ttf"},
    {"wingdings", false, false, "/fonts/DejaVuSans.ttf"},
    {"dejavusans", false, false, "/fonts/DejaVuSans.ttf"},
};

constexpr const char* alwaysBold = "impact";

std::string familyKey(const char* name)
{
    std::string key;
    for (const char* p = name; *p; ++p)
        if (*p != ' ')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return key;
}

}   // namespace

// Nothing is kept between lookups: nothing to release.
void FontFace::releaseLookupsAtExit() {}

FontFace::FontFace(const char* family, bool bold, bool italic)
{
    if (!family || family[0] == '\0')
        return;
    const std::string key = familyKey(family);
    bold = bold || key == alwaysBold;
    const PackedFace* match = nullptr;
    int bestScore = -1;
    for (const PackedFace& face : packedFaces) {
        if (key != face.family)
            continue;
        const int score = (face.italic == italic ? 2 : 0) + (face.bold == bold ? 1 : 0);
        if (score > bestScore) {
            match = &face;
            bestScore = score;
        }
    }
    if (!match)
        return;
    family_ = family;
    file_ = match->file;
    if (italic && !match->italic) {   // the synthetic oblique: x += 0.2 y
        transform_.xy = static_cast<FT_Fixed>(0.2 * 65536.0);
        hasTransform_ = true;
    }
    embolden_ = bold && !match->bold;
    openFile(0);
}
