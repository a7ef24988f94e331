// SPDX-License-Identifier: MIT
// keys.cpp -- SDL key codes to virtual-key codes
#include "keys.h"

#include <SDL.h>

namespace platform {

// Maps contiguous key ranges by their offset and the other named keys through a switch; any other
// key gives VK_NONE.
int virtualKeyFromSdl(int key)
{
    // SDL letter codes are lower-case ASCII, so SDLK_c (99) becomes 'A' + 2 = 67.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    // F5 gives 0x70 + 4 = 0x74.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_RETURN:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    default:
        return VK_NONE;
    }
}

}   // namespace platform
