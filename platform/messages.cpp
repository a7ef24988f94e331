// SPDX-License-Identifier: MIT
// messages.cpp -- the FIFO message queue, fed by SDL events
#include "messages.h"

#include "keys.h"
#include "sdl_video.h"
#include "window.h"

#include <SDL.h>

#include <deque>

namespace platform {
namespace {

// Turns SDL events into messages on one shared queue and hands messages to window procedures.
// getMessage and peekMessage poll SDL only once the queue is empty, so messages already waiting
// are taken before newer events are translated. dispatchMessage looks up the procedure for a
// message its caller holds, and sendMessage goes through it without touching the queue. The queue
// has no lock, so its callers must share one thread.
std::deque<Message> queue;
int defaultCalls = 0;

// Turns one SDL event into queued messages.
void translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:   // a signal, or the session ending: close like the close box
        // Close is posted instead of Quit, so the window's procedure gets to handle the request.
        // The event names no window, so the one with the current GL context is used.
        if (WindowHandle w = windowFromSdlId(SDL_GetWindowID(SDL_GL_GetCurrentWindow())))
            postMessage(w, Msg::Close);
        break;
    case SDL_WINDOWEVENT: {
        WindowHandle w = windowFromSdlId(event.window.windowID);
        if (!w)
            break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            postMessage(w, Msg::Close);
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            const Rect client = getClientRect(w);
            postMessage(w, Msg::Size, 0, sizeParam(client.right, client.bottom));
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            // Exposures coalesce into one pending paint, as window systems do.
            bool pending = false;
            for (const Message& m : queue)
                pending = pending || (m.window == w && m.kind == Msg::Paint);
            if (!pending)
                postMessage(w, Msg::Paint);
        }
        break;
    }
    case SDL_KEYDOWN: {
        WindowHandle w = windowFromSdlId(event.key.windowID);
        const int vk = virtualKeyFromSdl(event.key.keysym.sym);
        if (w && vk != VK_NONE)
            postMessage(w, Msg::KeyDown, static_cast<std::uintptr_t>(vk));
        break;
    }
    default:
        break;
    }
}

void pumpEvents()
{
    if (!detail::ensureVideo())
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translate(event);
}

}   // namespace

bool postMessage(WindowHandle window, Msg kind, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!window)
        return false;
    queue.push_back(Message{window, kind, wParam, lParam});
    return true;
}

void postQuitMessage(int exitCode)
{
    queue.push_back(Message{nullptr, Msg::Quit, static_cast<std::uintptr_t>(exitCode), 0});
}

bool peekMessage(Message& out)
{
    if (queue.empty())
        pumpEvents();
    if (queue.empty())
        return false;
    // The message stays at the front, so the next getMessage returns this same one.
    out = queue.front();
    return true;
}

bool getMessage(Message& out)
{
    while (queue.empty()) {
        pumpEvents();
        if (queue.empty()) {
            SDL_Event event;
            // An event may translate to no message, such as a key without a code, so the outer
            // loop checks the queue again; each wait lasts at most 100 ms.
            if (SDL_WaitEventTimeout(&event, 100))
                translate(event);
        }
    }
    out = queue.front();
    queue.pop_front();
    // Quit is already off the queue here, and out.wParam holds the exit code.
    return out.kind != Msg::Quit;
}

long dispatchMessage(const Message& message)
{
    WindowProc procedure = windowProcedure(message.window);
    if (!procedure)
        return 0;
    return procedure(message.window, message.kind, message.wParam, message.lParam);
}

long sendMessage(WindowHandle window, Msg kind, std::uintptr_t wParam, std::intptr_t lParam)
{
    return dispatchMessage(Message{window, kind, wParam, lParam});
}

long defaultWindowProc(WindowHandle, Msg, std::uintptr_t, std::intptr_t)
{
    ++defaultCalls;
    return 0;
}

int defaultWindowProcCalls() { return defaultCalls; }

// Events still pending inside SDL and the defaultCalls count are left as they are.
void clearMessageQueue() { queue.clear(); }

}   // namespace platform
