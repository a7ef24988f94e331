// SPDX-License-Identifier: MIT
// drawable.h -- the abstract base of objects that draw themselves with GL
#pragma once

class Drawable {
public:
    virtual ~Drawable();
    // Draws into the current modelview. Main thread, with the GL context current.
    // The argument is read by no drawable (pass 0): it keeps the one signature
    // the design gives every drawable's draw, which a group hands on to its children.
    virtual void draw(int) = 0;

    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // red, green, blue, unused
    float position[3] = {0.0f, 0.0f, 0.0f};      // translation
    float scale[3] = {1.0f, 1.0f, 1.0f};         // scale factors
};
