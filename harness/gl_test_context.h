// SPDX-License-Identifier: MIT
// gl_test_context.h -- a hidden window with a current compatibility GL context
//
// For tests that build display lists or read pixels back. Uses the display
// when there is one (xvfb-run), else SDL's offscreen driver. One per test,
// on the test's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

class GLTestContext {
public:
    explicit GLTestContext(int width = 256, int height = 256);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // RGBA bytes of the back buffer, bottom row first.
    std::vector<std::uint8_t> readPixels() const;
    // Writes the back buffer as a binary PPM (top row first) for looking at.
    bool savePpm(const std::string& path) const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_;
    int height_;
};
