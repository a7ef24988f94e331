// SPDX-License-Identifier: MIT
// font_face_freetype.cpp -- the FreeType half of FontFace, the same on every system: the face opened from the file found, glyph indices
//
// How the file is found is the system's: fontconfig (font_face.cpp) or the
// Windows font folders (font_face_win.cpp). Either sets file_, family_ and
// the synthetic styles, then calls openFile.
#include "render/font_face.h"

#include "platform/data_files.h"
#include "render/windows1252.h"

void FontFace::openFile(long index)
{
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return;
    }
    // FreeType opens the file with a plain fopen, which waits for ever on a
    // FIFO: only a regular file is handed to it (platform/data_files.h).
    if (!platform::dataFileProblem(file_).empty())
        return;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file_.c_str(), index, &face) != 0)
        return;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
            symbolMap_ = true;
    }
    face_ = face;
}

FontFace::~FontFace()
{
    if (face_)
        FT_Done_Face(face_);
    if (library_)
        FT_Done_FreeType(library_);
}

FT_UInt FontFace::glyphIndex(unsigned code) const
{
    if (!face_)
        return 0;
    if (symbolMap_) {
        // Symbol fonts put their glyphs at U+F020-U+F0FF; some at the bare code.
        if (code <= 0xFF) {
            if (const FT_UInt index = FT_Get_Char_Index(face_, 0xF000 + code))
                return index;
        }
        return FT_Get_Char_Index(face_, code);
    }
    return FT_Get_Char_Index(face_, windows1252ToUnicode(code));
}
