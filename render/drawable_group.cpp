// SPDX-License-Identifier: MIT
// drawable_group.cpp -- drawing the children of a group
#include "render/drawable_group.h"

#include <GL/gl.h>

void DrawableGroup::draw(int)
{
    if (children.empty())
        return;
    glPushMatrix();
    for (Drawable* child : children)
        if (child)
            child->draw(0);
    glPopMatrix();
}
