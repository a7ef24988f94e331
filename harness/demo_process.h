// SPDX-License-Identifier: MIT
// demo_process.h -- the real demo program (or a helper such as the sound server) run as a child process, watched and signalled
//
// The program is looked up on PATH (the child's, with the launch's changes)
// when its name has no slash. The child runs in a working directory of the test's choosing, in a process
// group of its own (so a signal can go to the group, as a terminal's Ctrl-C
// does, and a hung run is killed whole), with its standard error in a file
// the test reads while it runs. Without keepDisplay the child gets no
// DISPLAY and renders offscreen. Its standard output goes to /dev/null
// unless keepOutput asks for it in a file too (output()). A capture that
// names no --jobs gets --jobs 2: tests run side by side, and one capture
// taking every core would starve the rest. Every test starts its children
// here: runDemo for a run to the end, DemoProcess to watch one.
#pragma once

#include "platform/child_process.h"

#include <sys/types.h>   // pid_t

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct DemoLaunch {
    std::filesystem::path workDir;
    std::vector<std::string> arguments;
    bool keepDisplay = false;
    long long fileSizeLimit = 0;                 // > 0: RLIMIT_FSIZE in bytes (ulimit -f), SIGXFSZ at its default
    std::vector<std::string> environment = {};   // "NAME=value" entries set (or replaced) in the child
    bool keepOutput = false;                     // standard output kept for output()
};

class DemoProcess {
public:
    DemoProcess(const std::string& program, const DemoLaunch& launch);
    ~DemoProcess();   // kills the group if the child still runs
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    pid_t pid() const { return process.processId(); }
    std::string errorOutput() const;   // standard error so far
    std::string output() const;        // standard output so far (with keepOutput)
    // Polls until the test holds (true) or the child ends or time runs out (false).
    bool waitUntil(const std::function<bool()>& test, std::chrono::milliseconds timeout);
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    void signal(int number, bool wholeGroup);
    // The exit code (128 + signal when killed); -1 after a timeout, when the group is killed.
    int wait(std::chrono::milliseconds timeout);
    bool running();

private:
    platform::ChildProcess process;   // in a process group of its own
    int exitCode = -1;                // once it has ended
    std::filesystem::path errorFile, outputFile;
};

// Runs to the end: the exit code, -1 after the timeout.
int runDemo(const std::string& program, const DemoLaunch& launch, std::chrono::milliseconds timeout,
            std::string* errorOutput = nullptr);

// A short command's standard output, run to the end in the test's working
// directory with the display kept and `environment` put over the test's
// ("" when it cannot run or ends with an error).
std::string programOutput(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          std::chrono::milliseconds timeout = std::chrono::minutes(1));

// The processes whose parent is `parent` (a parallel capture's workers).
std::vector<pid_t> childrenOf(pid_t parent);

// Whether a program of that name is on PATH (a tool a test needs).
bool onPath(const std::string& tool);
