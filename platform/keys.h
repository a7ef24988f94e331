// SPDX-License-Identifier: MIT
// keys.h -- virtual-key codes, and their mapping from SDL keys
//
// Letters and digits arrive as their upper-case ASCII codes whatever the
// shift state; the named keys keep the classic numeric values.
#pragma once

namespace platform {

enum VirtualKey : int {
    VK_NONE = 0,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_F1 = 0x70,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,   // F12 = 0x7B
};

// The virtual-key code of an SDL key code (SDL_Keycode), or VK_NONE for keys
// the program has no code for.
int virtualKeyFromSdl(int key);

}   // namespace platform
