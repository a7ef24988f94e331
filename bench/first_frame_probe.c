// SPDX-License-Identifier: MIT
// first_frame_probe.c -- preloaded into a program: notes when its first frame is presented, then ends it
//
// Loaded with LD_PRELOAD by startup_bench. It stands in for SDL_GL_SwapWindow:
// the first call swaps for real, reads CLOCK_MONOTONIC, writes the time in
// nanoseconds as text to the file descriptor named by FIRST_FRAME_FD and ends
// the process at once (_exit: nothing after the first frame is measured).
#define _GNU_SOURCE
#include <dlfcn.h>    // dlsym, RTLD_NEXT
#include <stdio.h>    // snprintf
#include <stdlib.h>   // getenv, atoi
#include <string.h>   // memcpy
#include <time.h>     // clock_gettime
#include <unistd.h>   // write, _exit

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window)
{
    // ISO C has no cast from an object pointer to a function pointer: the
    // symbol's address is copied into one (as POSIX guarantees it fits).
    void* symbol = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    void (*realSwap)(SDL_Window*);
    memcpy(&realSwap, &symbol, sizeof realSwap);
    if (realSwap)
        realSwap(window);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* fd = getenv("FIRST_FRAME_FD");
    if (fd) {
        char line[32];
        const int n = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        if (write(atoi(fd), line, (size_t)n) != n)
            _exit(3);
    }
    _exit(0);
}
