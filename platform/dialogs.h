// SPDX-License-Identifier: MIT
// dialogs.h -- modal message boxes, owned by the program's window once it has one
//
// Enter answers OK or Yes, Escape OK or No.
// Shown through SDL. Where no dialog can be shown (no display), the text goes
// to standard error and the answer is the first button (OK or Yes). A
// SIGINT, SIGTERM or SIGHUP while a box is open closes the box (answer OK or
// No, the text on standard error) and then reaches the program's own
// handlers; every later box is answered the same way at once, without being
// shown, and a second signal while a box is open ends the program there
// (exit 128 + the signal): a signalled program never hangs on a box. Tests script the answers
// through setDialogHandler.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class DialogButtons { Ok, YesNo };
enum class DialogIcon { Error, Exclamation };
enum class DialogAnswer { Ok, Yes, No };

struct DialogRequest {
    std::string text;
    std::string caption;
    DialogButtons buttons;
    DialogIcon icon;
};

DialogAnswer messageBox(const char* text, const char* caption, DialogButtons buttons, DialogIcon icon);

// Replaces the real dialogs (empty: real dialogs again).
using DialogHandler = std::function<DialogAnswer(const DialogRequest&)>;
void setDialogHandler(DialogHandler handler);

}   // namespace platform
