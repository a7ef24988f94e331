// SPDX-License-Identifier: MIT
// demo_process.cpp -- fork, exec and watch the demo program
#include "harness/demo_process.h"

#include "harness/read_file.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>   // open, O_WRONLY, O_RDWR, O_CREAT
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>   // setrlimit, RLIMIT_FSIZE
#include <sys/wait.h>       // waitpid, WIFEXITED, WEXITSTATUS
#include <thread>
#include <unistd.h>   // getpid, write, dup2, _exit

namespace fs = std::filesystem;

namespace {

int runs = 0;   // numbers the standard-error files of this test process

}   // namespace

DemoProcess::DemoProcess(const std::string& program, const DemoLaunch& launch)
{
    const std::string stem = "e2e_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
    errorFile = fs::temp_directory_path() / (stem + ".stderr");
    if (launch.keepOutput)
        outputFile = fs::temp_directory_path() / (stem + ".stdout");
    child = fork();
    if (child != 0)
        return;
    // The child: nothing here may return into the test.
    setpgid(0, 0);
    if (chdir(launch.workDir.c_str()) != 0)
        _exit(126);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    const int out = launch.keepOutput ? open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
    if (err < 0 || null < 0 || out < 0)
        _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);   // the mesh loader's diagnostics go nowhere unless kept
    dup2(err, STDERR_FILENO);
    if (!launch.keepDisplay)
        unsetenv("DISPLAY");
    for (const std::string& entry : launch.environment)
        putenv(const_cast<char*>(entry.c_str()));   // the child's own copy of the launch, kept until exec
    if (launch.fileSizeLimit > 0) {
        // At the default action, as a user's shell leaves it: the program itself
        // must turn SIGXFSZ into a write error (EFBIG).
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : launch.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    // A capture takes every core by default; ctest runs many at once, and a
    // capture each in fifteen processes would starve the others. Two keep the
    // parallel path (workers, joins, signals passed on) in every test.
    const auto named = [&](const char* option) {
        return std::any_of(launch.arguments.begin(), launch.arguments.end(),
                           [&](const std::string& a) { return a.rfind(option, 0) == 0; });
    };
    std::string twoJobs[] = {"--jobs", "2"};
    if (named("--capture") && !named("--jobs") && !named("--capture-worker"))
        for (std::string& a : twoJobs)
            argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

DemoProcess::~DemoProcess()
{
    if (child > 0 && !reaped) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::error_code ec;
    fs::remove(errorFile, ec);
    if (!outputFile.empty())
        fs::remove(outputFile, ec);
}

std::string DemoProcess::errorOutput() const { return readFile(errorFile); }

std::string DemoProcess::output() const { return outputFile.empty() ? std::string() : readFile(outputFile); }

bool DemoProcess::running()
{
    if (reaped || child <= 0)
        return false;
    if (waitpid(child, &status, WNOHANG) == child)
        reaped = true;
    return !reaped;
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

void DemoProcess::signal(int number, bool wholeGroup)
{
    if (child > 0 && !reaped)
        kill(wholeGroup ? -child : child, number);
}

int DemoProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            reaped = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / tool;
        if (end > start && access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate))
            return true;
        start = end + 1;
    }
    return false;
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
