// SPDX-License-Identifier: MIT
// font_face.h -- a scalable FreeType face found by family name through fontconfig
//
// The family is resolved with the system configuration plus the project's
// aliases (render/fonts.conf). A face counts as found only when the match is
// the family asked for or one of the names the configuration binds to it
// before the generic families (sans-serif, fantasy, ...): a request that
// fontconfig can only answer with its default fallback leaves the face
// empty. Any thread, one at a time (fontconfig's configuration is built once
// and kept); a face may be made on one thread and used on another after it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

class FontFace {
public:
    // bold asks for weight 700 instead of 400, italic for the italic or oblique face.
    FontFace(const char* family, bool bold, bool italic);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool ok() const { return face_ != nullptr; }
    FT_Face face() const { return face_; }   // owned; valid while this object lives
    const std::string& file() const { return file_; }
    const std::string& family() const { return family_; }   // the family that was matched

    // Synthetic styles fontconfig asks for when the face lacks them: a shear
    // for a missing italic (identity otherwise) and emboldening for a missing bold.
    const FT_Matrix& transform() const { return transform_; }
    bool hasTransform() const { return hasTransform_; }
    bool embolden() const { return embolden_; }

    // Glyph index for a character code (a byte read as Windows-1252, or a code
    // point above 255); 0, the face's missing-glyph shape, when it has none.
    FT_UInt glyphIndex(unsigned code) const;

    // The lookups' shared state (fontconfig's configuration, made by the
    // first lookup) is released at exit by a handler registered once, here or
    // by that first lookup. A program that may exit while a lookup runs on
    // another thread calls this first and then registers the handler that
    // waits for that thread: handlers run in the reverse order of their
    // registration, so the wait comes before the release.
    static void releaseLookupsAtExit();

private:
    // The FreeType part, once the lookup has set file_ (font_face_freetype.cpp):
    // face `index` of the file, scalable, with a Unicode or symbol map.
    void openFile(long index);

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string file_;
    std::string family_;
    FT_Matrix transform_{0x10000, 0, 0, 0x10000};
    bool hasTransform_ = false;
    bool embolden_ = false;
    bool symbolMap_ = false;   // codes go through a symbol character map (0xF000 + code)
};
