// SPDX-License-Identifier: MIT
// text_label.h -- a drawable that shows one character in an outline font
#pragma once

#include "render/drawable.h"

class OutlineFont;

class TextLabel : public Drawable {
public:
    explicit TextLabel(char character = '\0');
    // Draws nothing without a font; else the character centred at position,
    // scaled by scale, in color.
    void draw(int) override;
    void setCharacter(char character);
    void setFont(OutlineFont* newFont);   // not owned; must outlive its use here

    OutlineFont* font = nullptr;
    char text[2];   // the character and a terminating zero
};
