// SPDX-License-Identifier: MIT
// demo_fixture.cpp -- scratch directory, scripted platform, test modules
#include "demo_fixture.h"

#include "data/show_contract.h"
#include "platform/display.h"

#include <cmath>

using namespace platform;

// Gives each test its own Demo and the song and messages it works with. Files must be written to
// the working directory before start, whose init loads them; TearDown then closes the window,
// destroys the Demo and drops the factory. The message queue outlives a test, so it is cleared at
// both ends.
std::function<std::unique_ptr<GLWindow>()> applicationFactory;

std::unique_ptr<GLWindow> createApplication() { return applicationFactory ? applicationFactory() : nullptr; }

void DemoTest::SetUp() { clearMessageQueue(); }

void DemoTest::TearDown()
{
    // Tests that go through WinMain leave demo null and skip this; otherwise the close needs the
    // handle while the Demo still exists.
    if (demo) {
        sendMessage(demo->hwnd, Msg::Close);
        demo.reset();
    }
    // The factory may capture a test's locals by reference, so it must not survive the test.
    applicationFactory = nullptr;
    restoreDisplayMode();
    clearMessageQueue();
}

void DemoTest::copyMeshes()
{
    for (const char* name : {show::helicopterFile, show::dinosaurFile})
        std::filesystem::copy_file(std::filesystem::path(DEMO_DATA_DIR) / name, name,
                                   std::filesystem::copy_options::overwrite_existing);
}

void DemoTest::writeModule(const itwriter::Song& song) { song.writeFile(show::moduleFile); }

Demo& DemoTest::start()
{
    demo = std::make_unique<Demo>(640, 480);
    demo->init();
    return *demo;
}

std::vector<DialogRequest> DemoTest::musicErrors() const
{
    std::vector<DialogRequest> out;
    for (const DialogRequest& d : dialogs)
        if (d.caption == "MikIT Error:")
            out.push_back(d);
    return out;
}

std::vector<Message> DemoTest::drainQueue()
{
    std::vector<Message> out;
    Message m;
    while (peekMessage(m)) {
        getMessage(m);
        out.push_back(m);
    }
    return out;
}

bool hasClose(const std::vector<Message>& messages)
{
    for (const Message& m : messages)
        if (m.kind == Msg::Close)
            return true;
    return false;
}

// Needs at least two rows, since row 1 is written. Speed and tempo are cut to 8 bits: 256 would
// become 0.
itwriter::Song testSong(int positions, int rows, int speed, int tempo, bool breakAfterRow1)
{
    itwriter::Song song;
    song.name = "test song";
    song.initialSpeed = static_cast<std::uint8_t>(speed);
    song.initialTempo = static_cast<std::uint8_t>(tempo);

    itwriter::Sample square;
    square.name = "square";
    // Four periods of 64 samples: 31 is high, 32 low, and the loop end at 256 falls on a period
    // boundary, so the wave repeats without a jump.
    for (int i = 0; i < 256; ++i)
        square.data16.push_back(static_cast<std::int16_t>(i % 64 < 32 ? 8000 : -8000));
    square.loop = true;
    square.loopEnd = 256;
    song.samples.push_back(square);

    itwriter::Pattern pattern(rows);
    pattern.cell(0, 0).note = 60;
    pattern.cell(0, 0).instrument = 1;
    pattern.cell(1, 1).note = 67;
    pattern.cell(1, 1).instrument = 1;
    // The break sits on channel 2 to leave both notes intact; value 0 enters the next position at
    // its row 0.
    if (breakAfterRow1) {
        pattern.cell(1, 2).command = itwriter::Cmd::C;
        pattern.cell(1, 2).commandValue = 0;
    }
    song.patterns.push_back(pattern);
    song.orders.assign(static_cast<std::size_t>(positions), 0);
    song.orders.push_back(itwriter::OrderEnd);
    return song;
}
