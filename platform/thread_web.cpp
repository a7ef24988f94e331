// SPDX-License-Identifier: MIT
// thread_web.cpp -- in the browser, a thread's work runs where it is started
//
// The page has one thread (threads would need SharedArrayBuffer, and so
// headers a plain static server does not send). A thread the show starts to
// do a piece of work beside the main thread -- the preload of the fonts, the
// module and the meshes while the window is made -- does that work at once,
// on the main thread, as the show does it without a preload; joining it
// returns its result. A thread that loops until told to stop (the clocked
// stand-in for a missing sound device) would not return: the browser build
// always has WebAudio's device.
#include <pthread.h>

#include <cerrno>
#include <map>

namespace {

std::map<pthread_t, void*>& finished()
{
    static std::map<pthread_t, void*> results;
    return results;
}

pthread_t lastThread = 0;

}   // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*), void* argument)
{
    const pthread_t id = ++lastThread;
    *thread = id;
    finished()[id] = start(argument);
    return 0;
}

int pthread_join(pthread_t thread, void** result)
{
    const auto found = finished().find(thread);
    if (found == finished().end())
        return ESRCH;
    if (result)
        *result = found->second;
    finished().erase(found);
    return 0;
}

int pthread_detach(pthread_t thread) { return finished().erase(thread) != 0 ? 0 : ESRCH; }

}   // extern "C"
