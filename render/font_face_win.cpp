// SPDX-License-Identifier: MIT
// font_face_win.cpp -- FreeType faces found by family name in the Windows font folders
//
// Windows has no fontconfig. The faces are looked for, in this order, in the
// system fonts folder (%WINDIR%\Fonts), the user's own (%LOCALAPPDATA%\Microsoft
// \Windows\Fonts) and the fonts\ folder beside the program (the zip
// ships the DejaVu faces the Linux build uses there, so the titles never vanish). A family matches by
// its name in the font's name table; the project's aliases are the ones of
// render/fonts.conf: where no "Impact" is installed the DejaVu Sans Condensed
// (or Liberation Sans Narrow) face stands in, always bold, and "Wingdings"
// falls back on DejaVu Sans (or Liberation Sans). A missing bold is
// emboldened and a missing italic sheared, as fontconfig asks on Linux.
// Main thread only: the folders are read once, on the first request.
#include "render/font_face.h"

#include "platform/utf16_win.h"

#include <windows.h>

#include <ft2build.h>
#include FT_SFNT_NAMES_H   // FT_Get_Sfnt_Name: the family names of a face
#include FT_TRUETYPE_IDS_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct InstalledFace {
    std::string path;                    // UTF-8
    int index = 0;                       // in a collection (.ttc)
    std::vector<std::string> families;   // lower case, without blanks: legacy family first
    bool bold = false;
    bool italic = false;
};

// "DejaVu Sans" -> "dejavusans": family names compare without case and blanks.
std::string familyKey(const std::string& name)
{
    std::string key;
    for (const char c : name)
        if (c != ' ')
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return key;
}

// A name-table string as ASCII (the family names we look for are ASCII):
// Windows and Unicode platform names are UTF-16BE, Macintosh ones 8-bit.
std::string nameText(const FT_SfntName& name)
{
    std::string text;
    const bool utf16 = name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE;
    if (utf16) {
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
            text += name.string[i] == 0 && name.string[i + 1] < 0x80 ? static_cast<char>(name.string[i + 1]) : '?';
    } else {
        text.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    return text;
}

std::vector<fs::path> fontFolders()
{
    std::vector<fs::path> folders;
    wchar_t buffer[MAX_PATH + 1];
    if (const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH)
        folders.push_back(fs::path(buffer) / L"Fonts");
    if (const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH); n > 0 && n < MAX_PATH)
        folders.push_back(fs::path(buffer) / L"Microsoft" / L"Windows" / L"Fonts");
    std::wstring self(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n > 0 && n < self.size()) {
        self.resize(n);
        folders.push_back(fs::path(self).parent_path() / L"fonts");
    }
    return folders;
}

// Every scalable face in the font folders, read once.
const std::vector<InstalledFace>& installedFaces()
{
    static const std::vector<InstalledFace> faces = [] {
        std::vector<InstalledFace> found;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return found;
        for (const fs::path& folder : fontFolders()) {
            std::error_code ec;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
                std::wstring extension = entry.path().extension().wstring();
                for (wchar_t& c : extension)
                    c = static_cast<wchar_t>(towlower(c));
                if (extension != L".ttf" && extension != L".otf" && extension != L".ttc")
                    continue;
                const std::string path = platform::utf8(entry.path().wstring());
                for (FT_Long index = 0, count = 1; index < count; ++index) {
                    FT_Face face = nullptr;
                    if (FT_New_Face(library, path.c_str(), index, &face) != 0)
                        break;
                    count = face->num_faces;
                    InstalledFace installed{path, static_cast<int>(index), {}, false, false};
                    installed.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
                    installed.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
                    // The legacy family (name 1, "DejaVu Sans Condensed") before the
                    // typographic one (name 16, "DejaVu Sans"), so a request for the
                    // plain family prefers the plain face.
                    for (const FT_UShort wanted :
                         {FT_UShort(TT_NAME_ID_FONT_FAMILY), FT_UShort(TT_NAME_ID_TYPOGRAPHIC_FAMILY)}) {
                        const FT_UInt names = FT_Get_Sfnt_Name_Count(face);
                        for (FT_UInt i = 0; i < names; ++i) {
                            FT_SfntName name;
                            if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != wanted)
                                continue;
                            const std::string key = familyKey(nameText(name));
                            bool known = key.empty();
                            for (const std::string& k : installed.families)
                                known = known || k == key;
                            if (!known)
                                installed.families.push_back(key);
                        }
                    }
                    if (installed.families.empty() && face->family_name)
                        installed.families.push_back(familyKey(face->family_name));
                    if (FT_IS_SCALABLE(face))
                        found.push_back(std::move(installed));
                    FT_Done_Face(face);
                }
            }
        }
        FT_Done_FreeType(library);
        return found;
    }();
    return faces;
}

// The family asked for, then its stand-ins (render/fonts.conf).
struct Alias {
    const char* family;
    std::vector<const char*> standIns;
    bool alwaysBold;
};
const Alias aliases[] = {
    {"Impact", {"DejaVu Sans Condensed", "Liberation Sans Narrow"}, true},
    {"Wingdings", {"DejaVu Sans", "Liberation Sans"}, false},
};

// The best face of one family: the style asked for, else the nearest one
// (same slant first), to be emboldened or sheared. Null when none.
const InstalledFace* bestFace(const std::string& key, bool bold, bool italic, bool legacyOnly)
{
    const InstalledFace* best = nullptr;
    int bestScore = -1;
    for (const InstalledFace& face : installedFaces()) {
        bool matches = false;
        for (std::size_t i = 0; i < face.families.size() && !matches; ++i)
            matches = face.families[i] == key && (!legacyOnly || i == 0);
        if (!matches)
            continue;
        const int score = (face.italic == italic ? 2 : 0) + (face.bold == bold ? 1 : 0);
        if (score > bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    return best;
}

}   // namespace

// The installed faces' list is plain memory, freed with the process: nothing to release.
void FontFace::releaseLookupsAtExit() {}

FontFace::FontFace(const char* family, bool bold, bool italic)
{
    if (!family || family[0] == '\0')
        return;
    std::vector<std::string> names{family};
    for (const Alias& alias : aliases)
        if (familyKey(alias.family) == familyKey(family)) {
            names.insert(names.end(), alias.standIns.begin(), alias.standIns.end());
            bold = bold || alias.alwaysBold;
        }

    const InstalledFace* match = nullptr;
    for (const std::string& name : names) {
        // A face whose own family is the name wins over one that only shares
        // the typographic family (DejaVu Sans over DejaVu Sans Condensed).
        match = bestFace(familyKey(name), bold, italic, true);
        if (!match)
            match = bestFace(familyKey(name), bold, italic, false);
        if (match) {
            family_ = name;
            break;
        }
    }
    if (!match)
        return;
    file_ = match->path;
    if (italic && !match->italic) {   // fontconfig's synthetic oblique: x += 0.2 y
        transform_.xy = static_cast<FT_Fixed>(0.2 * 65536.0);
        hasTransform_ = true;
    }
    embolden_ = bold && !match->bold;

    openFile(match->index);
}
