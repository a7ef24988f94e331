// SPDX-License-Identifier: MIT
// demo_fixture.h -- a windowed Demo in a scratch working directory, with scripted dialogs
//
// Every test runs in an empty temporary working directory (the Demo reads its
// data from there) with the dialogs recorded and answered Yes, the display
// refusing full-screen modes unless told otherwise, and an empty message queue.
// The real meshes come from the build's data folder; modules are written by
// the test from an itwriter::Song.
#pragma once

#include "demo/demo.h"
#include "harness/scoped_hook.h"
#include "harness/temp_folder.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "tools/itwriter/it_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;   // closes the window as the close box does, then destroys the Demo
                                // (the members then put the working directory and the hooks back)

    static void copyMeshes();                              // heli.obj and dino.obj from the data folder
    static void writeModule(const itwriter::Song& song);   // as mz-lu.it
    Demo& start();                                         // constructs the Demo and runs its init

    std::vector<platform::DialogRequest> musicErrors() const;   // the dialogs captioned "MikIT Error:"
    static std::vector<platform::Message> drainQueue();         // oldest first; leaves the queue empty

    std::unique_ptr<Demo> demo;
    std::vector<platform::DialogRequest> dialogs;
    bool acceptMode = false;   // what the display answers to a full-screen request

private:
    const ScopedHook dialogHook{platform::setDialogHandler, [this](const platform::DialogRequest& r) {
                                    dialogs.push_back(r);
                                    return r.buttons == platform::DialogButtons::YesNo ? platform::DialogAnswer::Yes
                                                                                       : platform::DialogAnswer::Ok;
                                }};
    const ScopedHook displayHook{platform::setDisplayModeHandler,
                                 [this](const platform::DisplayMode&) { return acceptMode; }};
    const TempFolder workDir{"demo-test-"};
    const ScopedCurrentPath inWorkDir{workDir.path()};
};

bool hasClose(const std::vector<platform::Message>& messages);

// A small module: one looped square-wave sample, notes on channels 0 and 1 in
// rows 0 and 1, the pattern repeated `positions` times, then the end marker.
// With breakAfterRow1 each position lasts two rows (a pattern break on row 1).
itwriter::Song testSong(int positions, int rows, int speed, int tempo, bool breakAfterRow1);

// WinMain builds its application with this (each test sets it).
extern std::function<std::unique_ptr<GLWindow>()> applicationFactory;
