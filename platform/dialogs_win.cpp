// SPDX-License-Identifier: MIT
// dialogs_win.cpp -- message boxes on Windows: SDL_ShowMessageBox, which is
// MessageBoxW in our own process (no child process, so nothing to end on a
// signal: Ctrl-C and a console close reach the program's own handlers, and
// the box goes with the process).
#include "dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

DialogHandler dialogHandler;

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
    // Yes before No, as a Windows box orders them (SDL would lay them out right to left).
    data.flags = (icon == DialogIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING) |
                 SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = yesNo ? 2 : 1;
    data.buttons = yesNo ? yesNoButtons : okButton;

    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {   // no desktop to show it on
        const std::string title = data.title;
        std::fprintf(stderr, "%s%s %s\n", data.title, !title.empty() && title.back() == ':' ? "" : ":", data.message);
        return yesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
    }
    if (!yesNo)
        return DialogAnswer::Ok;
    return pressed == 2 ? DialogAnswer::No : DialogAnswer::Yes;   // closing the box counts as Yes
}

}   // namespace platform
