// SPDX-License-Identifier: MIT
// drawable_group.h -- a drawable that draws a list of other drawables
#pragma once

#include "render/drawable.h"

#include <vector>

class DrawableGroup : public Drawable {
public:
    // Draws nothing without children; else draw(0) on each child in order,
    // inside one glPushMatrix/glPopMatrix pair.
    void draw(int) override;
    int childCount() const { return static_cast<int>(children.size()); }

    std::vector<Drawable*> children;   // not owned; null entries are skipped
};
