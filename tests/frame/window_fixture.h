// SPDX-License-Identifier: MIT
// window_fixture.h -- a GLWindow for tests: windowed, with scripted dialogs
#pragma once

#include "frame/gl_window.h"
#include "harness/scoped_hook.h"
#include "platform/clocks.h"
#include "platform/dialogs.h"
#include "platform/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records every dialog and answers with a scripted answer; the display refuses
// or accepts full-screen modes as told (both put back with the fixture). Every
// test starts from an empty queue; a test that sets the clock or desktop full
// screen does so with a ScopedHook.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { platform::clearMessageQueue(); }
    void TearDown() override
    {
        platform::restoreDisplayMode();
        platform::clearMessageQueue();
    }

    // Messages waiting in the queue, oldest first (the queue is left empty).
    std::vector<platform::Message> drainQueue()
    {
        std::vector<platform::Message> out;
        platform::Message m;
        while (platform::peekMessage(m)) {
            platform::getMessage(m);
            out.push_back(m);
        }
        return out;
    }

    std::vector<platform::DialogRequest> dialogs;
    platform::DialogAnswer answer = platform::DialogAnswer::Yes;
    bool acceptMode = false;

private:
    const ScopedHook dialogHook{platform::setDialogHandler, [this](const platform::DialogRequest& r) {
                                    dialogs.push_back(r);
                                    return r.buttons == platform::DialogButtons::YesNo ? answer
                                                                                       : platform::DialogAnswer::Ok;
                                }};
    const ScopedHook displayHook{platform::setDisplayModeHandler,
                                 [this](const platform::DisplayMode&) { return acceptMode; }};
};

inline bool hasQuit(const std::vector<platform::Message>& messages)
{
    for (const auto& m : messages)
        if (m.kind == platform::Msg::Quit)
            return true;
    return false;
}
