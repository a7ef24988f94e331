// SPDX-License-Identifier: MIT
// gl_test_context.cpp -- hidden SDL window and GL context for tests
#include "gl_test_context.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

// Opens a hidden SDL window with a current compatibility context and copies its back buffer into
// memory or a file. Each step of the constructor that fails prints SDL's error and returns, which
// leaves context_ null, so ask ok() before drawing or reading. readPixels() reads from whichever
// context is current on the calling thread, at the size given to the constructor, and savePpm()
// builds on it.
GLTestContext::GLTestContext(int width, int height) : width_(width), height_(height)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "GLTestContext: %s\n", SDL_GetError());
            return;
        }
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        std::fprintf(stderr, "GLTestContext: %s\n", SDL_GetError());
        return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::fprintf(stderr, "GLTestContext: %s\n", SDL_GetError());
        return;
    }
    SDL_GL_MakeCurrent(window_, context_);
    glViewport(0, 0, width, height);
}

GLTestContext::~GLTestContext()
{
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (window_)
        SDL_DestroyWindow(window_);
}

std::vector<std::uint8_t> GLTestContext::readPixels() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
    // Rows are stored without padding whatever was set before; an alignment of 8 would pad rows of
    // odd width and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool GLTestContext::savePpm(const std::string& path) const
{
    const std::vector<std::uint8_t> pixels = readPixels();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
    // GL's first row is the bottom one and a PPM's the top one, so rows go out in reverse; writing
    // 3 of every 4 bytes drops alpha.
    for (int y = height_ - 1; y >= 0; --y)
        for (int x = 0; x < width_; ++x)
            std::fwrite(&pixels[(static_cast<std::size_t>(y) * width_ + x) * 4], 1, 3, f);
    return std::fclose(f) == 0;
}
