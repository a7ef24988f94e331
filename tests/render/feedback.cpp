// SPDX-License-Identifier: MIT
// feedback.cpp -- GL feedback capture for geometry tests
#include "tests/render/feedback.h"

// Records what a callback draws by switching GL to feedback mode under a known projection, then
// decodes the token stream into primitives in object coordinates. It needs a current context and
// puts back the viewport and both matrices, leaving GL_MODELVIEW as the matrix mode. If the buffer
// overflows, glRenderMode returns a negative count and the result is empty.
std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 22);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, 2, 2);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    // Window (x, y) in 0..2 and depth in 0..1 back to the ortho volume.
    auto vertexAt = [&](GLint i) {
        // For x = 1 the projection gives 0.5 and the 2-pixel viewport 1.5, so 2 * (1.5 - 1) = 1
        // again. For z = 1 the depth is 0.25, and -2 * (0.5 - 1) = 1.
        return FeedbackVertex{2.0 * (buffer[i] - 1.0), 2.0 * (buffer[i + 1] - 1.0), -2.0 * (2.0 * buffer[i + 2] - 1.0)};
    };
    std::vector<FeedbackPrimitive> out;
    for (GLint i = 0; i < used;) {
        const GLenum token = static_cast<GLenum>(buffer[i++]);
        FeedbackPrimitive p{token, {}};
        GLint count = 0;
        if (token == GL_POLYGON_TOKEN)
            count = static_cast<GLint>(buffer[i++]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
            count = 1;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through token carries one value, which must be stepped over or it would be
            // read as the next token.
            ++i;
            continue;
        }
        for (GLint k = 0; k < count; ++k, i += 3)
            p.vertices.push_back(vertexAt(i));
        out.push_back(std::move(p));
    }
    return out;
}

// Shoelace sum over the closed outline: (0,0), (1,0), (0,1) gives 0.5, and the reverse order -0.5.
double signedArea2d(const FeedbackPrimitive& p)
{
    double area = 0;
    const std::size_t n = p.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FeedbackVertex& a = p.vertices[i];
        const FeedbackVertex& b = p.vertices[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}
