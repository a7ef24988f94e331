// SPDX-License-Identifier: MIT
// swap_probe.c -- preloaded into the demo: notes when each frame is presented, and which song row it shows
//
// Loaded with LD_PRELOAD by picture_lead_bench. Before the program starts it
// opens the file named by SWAP_PROBE_FILE and hands its descriptor to the
// demo's own row notes (DEMO_SHOWN_ROWS_FD, demo/music_link.cpp), which write
// "row POSITION ROW" when a frame begins at a new row. It stands in for
// SDL_GL_SwapWindow: each call swaps for real, then writes "swap NS" with
// CLOCK_MONOTONIC in nanoseconds to the same file. A frame's row line thus
// comes just before its swap line, both from the drawing thread.
#define _GNU_SOURCE
#include <dlfcn.h>    // dlsym, RTLD_NEXT
#include <fcntl.h>    // open
#include <stdio.h>    // snprintf
#include <stdlib.h>   // getenv, setenv
#include <string.h>   // memcpy
#include <time.h>     // clock_gettime
#include <unistd.h>   // write

typedef struct SDL_Window SDL_Window;

static int probeFd = -1;

__attribute__((constructor)) static void openProbeFile(void)
{
    const char* path = getenv("SWAP_PROBE_FILE");
    if (!path)
        return;
    probeFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (probeFd < 0)
        return;
    char number[16];
    snprintf(number, sizeof number, "%d", probeFd);
    setenv("DEMO_SHOWN_ROWS_FD", number, 1);
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static void (*realSwap)(SDL_Window*);
    if (!realSwap) {
        void* symbol = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        memcpy(&realSwap, &symbol, sizeof realSwap);   /* ISO C has no cast from object to function pointer */
    }
    if (realSwap)
        realSwap(window);
    if (probeFd < 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[40];
    const int n = snprintf(line, sizeof line, "swap %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (write(probeFd, line, (size_t)n) != n)
        probeFd = -1;
}
