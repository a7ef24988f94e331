// SPDX-License-Identifier: MIT
// messages.h -- the window message queue: post, peek, get and dispatch
//
// The frame layer is written around a message loop: window events arrive as
// messages on one FIFO queue, the loop dispatches them to the window's
// procedure and draws a frame whenever the queue is empty. SDL events are
// translated into these messages whenever the queue is examined.
// Main thread only.
#pragma once

#include <cstdint>

namespace platform {

struct WindowRecord;
using WindowHandle = WindowRecord*;   // null: no window

enum class Msg : std::uint32_t {
    Create,    // sent during createWindow, before it returns
    Destroy,   // the window is going away
    Size,      // lParam = (client height << 16) | client width, in pixels
    Paint,     // draw a frame
    Close,     // the user or the program asks the window to close
    KeyDown,   // wParam = virtual-key code (keys.h); auto-repeat repeats it
    Quit,      // ends the message loop; wParam = exit code
};

struct Message {
    WindowHandle window = nullptr;
    Msg kind = Msg::Quit;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

using WindowProc = long (*)(WindowHandle, Msg, std::uintptr_t wParam, std::intptr_t lParam);

// Appends a message for the window to the queue. Returns false for a null window.
bool postMessage(WindowHandle window, Msg kind, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// Appends the quit message; getMessage returns false when it reaches it.
void postQuitMessage(int exitCode);

// True when a message waits; copies it into out without removing it.
bool peekMessage(Message& out);

// Removes the oldest message into out, waiting for one if the queue is empty.
// Returns false when the message is the quit message.
bool getMessage(Message& out);

// Calls the procedure of the message's window class; returns its result.
long dispatchMessage(const Message& message);

// Sends a message straight to the window's procedure, bypassing the queue.
long sendMessage(WindowHandle window, Msg kind, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// The default handling for messages a window procedure does not take:
// nothing happens, but the call is counted so tests can see it.
long defaultWindowProc(WindowHandle window, Msg kind, std::uintptr_t wParam, std::intptr_t lParam);
int defaultWindowProcCalls();

// Drops every queued message (tests start each case from an empty queue).
void clearMessageQueue();

// Size message parameter for a client area.
constexpr std::intptr_t sizeParam(int width, int height)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(height) << 16) |
                                      (static_cast<std::uint32_t>(width) & 0xFFFFu));
}
constexpr int loWord(std::intptr_t v) { return static_cast<int>(static_cast<std::uint32_t>(v) & 0xFFFFu); }
constexpr int hiWord(std::intptr_t v) { return static_cast<int>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFFu); }

}   // namespace platform
