// SPDX-License-Identifier: MIT
// dialogs.cpp -- message boxes on SDL_ShowMessageBox, and SIGINT or SIGTERM while one is open
#include "dialogs.h"

#include "platform/signals.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/mman.h>    // mmap
#include <sys/prctl.h>   // prctl, PR_SET_PDEATHSIG
#include <unistd.h>      // getpid, read, _exit, fork

namespace platform {
namespace {

DialogHandler dialogHandler;

// SDL shows an X11 message box from a forked child and waits for that child,
// restarting the wait after every signal. The child inherits SDL's signal
// handlers, which only queue a quit event in the child's own copy of the
// program, so a SIGTERM would leave us waiting for a click. While a box is
// open our own handler takes SIGINT and SIGTERM instead: it kills the box
// child (whose pid reaches us through a shared page, written by the child
// itself right after the fork), which ends SDL's wait; once the box call has
// returned, the signal is raised again for the handlers that were there
// before (SDL's: the program is asked to quit).
struct BoxShared {
    std::atomic<pid_t> child;   // the box process, 0 until it has started
    std::atomic<int> signal;    // the first signal while the box was open, 0 for none
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "shared between processes and read in a signal handler");

BoxShared* shared = nullptr;      // MAP_SHARED, so the forked child writes where we read
std::atomic<pid_t> boxOwner{0};   // our pid while a box is open, else 0
// A signal closed a box: the program is ending, and no later box may hold it
// (the show's "Program Will Now Close." after the full-screen question).
std::atomic<int> closedBySignal{0};

// Runs in every child forked while a box is open (SDL forks only for the box).
void afterForkInChild()
{
    const pid_t owner = boxOwner.load();
    if (owner == 0)
        return;
    shared->child.store(getpid());
    prctl(PR_SET_PDEATHSIG, SIGKILL);   // the box never outlives the program
    if (shared->signal.load() != 0 || getppid() != owner)
        _exit(1);   // the signal came before we were known, or the owner has gone
}

extern "C" void onSignalDuringBox(int number)
{
    if (getpid() != boxOwner.load())
        _exit(128 + number);   // the box child itself was signalled
    int none = 0;
    if (!shared->signal.compare_exchange_strong(none, number))
        _exit(128 + number);   // a second signal: end at once, whatever holds the box
    if (const pid_t child = shared->child.load(); child > 0)
        kill(child, SIGKILL);
}

class BoxSignalGuard {
public:
    BoxSignalGuard()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            void* page = mmap(nullptr, sizeof(BoxShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED)
                return;
            shared = std::construct_at(static_cast<BoxShared*>(page));
            pthread_atfork(nullptr, nullptr, afterForkInChild);
        });
        if (!shared)
            return;
        shared->child.store(0);
        shared->signal.store(0);
        boxOwner.store(getpid());
        taken.emplace(onSignalDuringBox);
    }
    ~BoxSignalGuard()
    {
        if (!taken)
            return;
        taken.reset();   // the earlier handlers back
        boxOwner.store(0);
        shared->child.store(0);
        if (const int number = shared->signal.load()) {
            closedBySignal.store(number);
            raise(number);
        }
    }
    BoxSignalGuard(const BoxSignalGuard&) = delete;
    BoxSignalGuard& operator=(const BoxSignalGuard&) = delete;

    int signal() const { return taken ? shared->signal.load() : 0; }

private:
    std::optional<SignalsTakenOver> taken;   // while the box is open
};

}   // namespace

void setDialogHandler(DialogHandler handler) { dialogHandler = std::move(handler); }

DialogAnswer messageBox(const char* text, const char* caption, DialogButtons buttons, DialogIcon icon)
{
    if (dialogHandler)
        return dialogHandler(DialogRequest{text ? text : "", caption ? caption : "", buttons, icon});

    const bool yesNo = buttons == DialogButtons::YesNo;
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    const SDL_MessageBoxButtonData yesNoButtons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                     {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"}};
    SDL_MessageBoxData data{};
    data.flags = icon == DialogIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = yesNo ? 2 : 1;
    data.buttons = yesNo ? yesNoButtons : okButton;
    // Once the program's window exists the box belongs to it: a window
    // manager then stacks the box above it (a full-screen one too) and gives
    // it the keyboard, so that Enter and Escape answer it; a box of no window
    // may open behind the window, without the keyboard.
    data.window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr;

    int pressed = -1;
    int shown = -1;
    bool interrupted = closedBySignal.load() != 0;   // the program is ending: no more boxes
    if (!interrupted) {
        const BoxSignalGuard guard;
        shown = SDL_ShowMessageBox(&data, &pressed);
        interrupted = guard.signal() != 0;
    }   // a signal that came meanwhile is raised again here
    if (shown != 0 || interrupted) {
        const std::string title = data.title;
        std::fprintf(stderr, "%s%s %s\n", data.title, !title.empty() && title.back() == ':' ? "" : ":", data.message);
        if (interrupted)   // as if closed with Escape: the program is ending
            return yesNo ? DialogAnswer::No : DialogAnswer::Ok;
        return yesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
    }
    if (!yesNo)
        return DialogAnswer::Ok;
    return pressed == 2 ? DialogAnswer::No : DialogAnswer::Yes;   // closing the box counts as Yes
}

}   // namespace platform
