// SPDX-License-Identifier: MIT
// demo_process.cpp -- start and watch the demo program as a platform child process
#include "harness/demo_process.h"

#include "harness/read_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>   // getpid

namespace fs = std::filesystem;

namespace {

int runs = 0;   // numbers the standard-error files of this test process

}   // namespace

namespace {

// The argument vector: the program, its arguments, and --jobs 2 for a capture
// that names none. A capture takes every core by default; ctest runs many at
// once, and a capture each in fifteen processes would starve the others. Two
// keep the parallel path (workers, joins, signals passed on) in every test.
// A file size limit is set by prlimit (util-linux), which then runs the
// program in its own place: the program meets the limit with SIGXFSZ at its
// default action, as a user's shell leaves it, and must itself turn it into
// a write error (EFBIG).
std::vector<std::string> commandOf(const std::string& program, const DemoLaunch& launch)
{
    std::vector<std::string> command;
    if (launch.fileSizeLimit > 0)
        command = {"prlimit", "--fsize=" + std::to_string(launch.fileSizeLimit)};
    command.push_back(program);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    const auto named = [&](const char* option) {
        return std::any_of(launch.arguments.begin(), launch.arguments.end(),
                           [&](const std::string& a) { return a.rfind(option, 0) == 0; });
    };
    if (named("--capture") && !named("--jobs") && !named("--capture-worker"))
        command.insert(command.end(), {"--jobs", "2"});
    return command;
}

}   // namespace

DemoProcess::DemoProcess(const std::string& program, const DemoLaunch& launch)
{
    const std::string stem = "e2e_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
    errorFile = fs::temp_directory_path() / (stem + ".stderr");
    if (launch.keepOutput)
        outputFile = fs::temp_directory_path() / (stem + ".stdout");
    platform::ChildSetup setup{.workingFolder = launch.workDir.string(),
                               .outputFile = outputFile.string(),
                               .discardOutput = true,   // the mesh loader's diagnostics go nowhere unless kept
                               .errorFile = errorFile.string(),
                               .environment = launch.environment};
    if (!launch.keepDisplay)
        setup.environment.insert(setup.environment.begin(), "DISPLAY");   // removed: it renders offscreen
    std::string error;
    bool missing = false;
    if (!process.start(commandOf(program, launch), setup, error, &missing)) {
        std::ofstream(errorFile) << error << "\n";   // what the test reads: why it never ran
        exitCode = missing ? 127 : 126;              // what a shell says of a program it cannot find, or run
    }
}

DemoProcess::~DemoProcess()
{
    if (process.running())
        process.waitFor(std::chrono::milliseconds(0));   // the group is killed if the child still runs
    std::error_code ec;
    fs::remove(errorFile, ec);
    if (!outputFile.empty())
        fs::remove(outputFile, ec);
}

std::string DemoProcess::errorOutput() const { return readFile(errorFile); }

std::string DemoProcess::output() const { return outputFile.empty() ? std::string() : readFile(outputFile); }

bool DemoProcess::running()
{
    if (!process.running() || process.hasEnded()) {
        if (process.running())
            exitCode = process.wait();
        return false;
    }
    return true;
}

bool DemoProcess::waitUntil(const std::function<bool()>& test, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (test())
            return true;
        if (!running() || std::chrono::steady_clock::now() > deadline)
            return test();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool DemoProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return errorOutput().find(text) != std::string::npos; }, timeout);
}

void DemoProcess::signal(int number, bool wholeGroup) { process.signal(number, wholeGroup); }

int DemoProcess::wait(std::chrono::milliseconds timeout)
{
    if (process.running())
        exitCode = process.waitFor(timeout);
    return exitCode;
}

int runDemo(const std::string& program, const DemoLaunch& launch, std::chrono::milliseconds timeout,
            std::string* errorOutput)
{
    DemoProcess process(program, launch);
    const int code = process.wait(timeout);
    if (errorOutput)
        *errorOutput = process.errorOutput();
    return code;
}

std::string programOutput(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, std::chrono::milliseconds timeout)
{
    DemoLaunch launch{fs::current_path(), arguments};
    launch.keepDisplay = true;
    launch.environment = environment;
    launch.keepOutput = true;
    DemoProcess process(program, launch);
    return process.wait(timeout) == 0 ? process.output() : std::string();
}

bool onPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    return platform::findOnPath(tool, path ? path : "").has_value();
}

// The processes whose parent is `parent` (a parallel capture's workers).
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}
