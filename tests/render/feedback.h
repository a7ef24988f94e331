// SPDX-License-Identifier: MIT
// feedback.h -- capturing drawn geometry with GL feedback mode, in object coordinates
#pragma once

#include <GL/gl.h>

#include <functional>
#include <vector>

struct FeedbackVertex {
    double x, y, z;
};

struct FeedbackPrimitive {
    GLenum token;   // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_POINT_TOKEN ...
    std::vector<FeedbackVertex> vertices;
};

// Runs draw in feedback mode with a projection that maps [-2, 2]^3 onto the
// clip volume, and returns what reached the rasteriser, mapped back to the
// coordinates given to glVertex (modelview identity on entry). Keep draw to
// immediate mode or lists of one primitive type (Mesa's feedback miscounts
// lists that mix them).
std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw);

double signedArea2d(const FeedbackPrimitive& p);   // in the x-y plane, anticlockwise positive
