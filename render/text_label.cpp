// SPDX-License-Identifier: MIT
// text_label.cpp -- one character drawn through OutlineFont::drawCentered
#include "render/text_label.h"

#include "render/outline_font.h"

#include <GL/gl.h>

// Draws one character by setting colour and matrix and passing a one-character string to the font.
TextLabel::TextLabel(char character) : text{character, '\0'} {}

void TextLabel::draw(int)
{
    if (!font)
        return;
    glPushMatrix();
    glColor3fv(color);
    // Translating before scaling keeps position unscaled, and the character grows about its own
    // centre.
    glTranslatef(position[0], position[1], position[2]);
    glScalef(scale[0], scale[1], scale[2]);
    font->drawCentered(text);
    glPopMatrix();
}

void TextLabel::setCharacter(char character) { text[0] = character; }

void TextLabel::setFont(OutlineFont* newFont) { font = newFont; }
