// SPDX-License-Identifier: MIT
// process_win.cpp -- module handle, process exit, thread priorities and the
// timer resolution on Windows
#include "process.h"
#include "program_name_win.h"

#include <windows.h>

#include <io.h>   // _mktemp_s

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>   // hardware_concurrency
#include <vector>

namespace platform {
namespace {

// Sleeps and waits of the process end on 1-ms ticks instead of the default
// 15.6 ms while the program runs: the clock-paced thread that plays the music
// without a sound device (--no-sound) sleeps until each next block is due.
// (SDL asks for the same once it has started; this covers the time before.)
struct TimerResolution {
    TimerResolution() { timeBeginPeriod(1); }
    ~TimerResolution() { timeEndPeriod(1); }
};
const TimerResolution timerResolution;

// A program started by a double-click gets a console window of its own,
// which would sit beside the show: it is hidden (not closed: Ctrl-C and the
// close event still reach the program). Started from a prompt, the program
// shares that prompt's console and leaves it as it is.
struct OwnConsoleHidden {
    OwnConsoleHidden()
    {
        DWORD processes[2];
        const HWND console = GetConsoleWindow();
        if (console && GetConsoleProcessList(processes, 2) == 1)
            ShowWindow(console, SW_HIDE);
    }
};
const OwnConsoleHidden ownConsoleHidden;

// The program's output is UTF-8 (the manifest's code page): the console
// shows it as such (a folder named "Zoë" printed right in cmd too), and gets
// its own code page back when the program exits normally.
struct Utf8ConsoleOutput {
    Utf8ConsoleOutput() : before(GetConsoleOutputCP())
    {
        if (before != 0 && before != CP_UTF8)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8ConsoleOutput()
    {
        if (before != 0 && before != CP_UTF8)
            SetConsoleOutputCP(before);
    }
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;
    const UINT before;
};
const Utf8ConsoleOutput utf8ConsoleOutput;

// "demo640" for C:\...\demo640.exe, as glibc names a program in its messages.
const char* programShortName()
{
    static std::string name = [] {
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string file(path, n < MAX_PATH ? n : 0);
        file = file.substr(file.find_last_of("\\/") + 1);
        if (file.size() > 4 && _stricmp(file.c_str() + file.size() - 4, ".exe") == 0)
            file.resize(file.size() - 4);
        return file.empty() ? std::string("demo") : file;
    }();
    return name.c_str();
}

}   // namespace
}   // namespace platform

const char* program_invocation_short_name = platform::programShortName();   // C linkage: program_name_win.h

namespace platform {

struct ModuleRecord {};

ModuleHandle getModuleHandle()
{
    static ModuleRecord self;
    return &self;
}

void exitProcess(int code) { std::exit(code); }

long currentThreadId() { return static_cast<long>(GetCurrentThreadId()); }

// The rasteriser threads of whatever OpenGL the system has are not known by
// name on Windows (nor their count), so none is lowered here.
bool isRendererThreadName(const char*) { return false; }

// Windows has no nice values: a nice value above 0 maps to "below normal",
// one step under the threads of ordinary programs, for the calling thread
// only. (Threads do not inherit a priority there, so threads the caller
// starts later keep "normal".)
int lowerRenderingThreadsPriority(int nice)
{
    if (nice <= 0)
        return 0;
    const HANDLE self = GetCurrentThread();
    if (GetThreadPriority(self) != THREAD_PRIORITY_NORMAL)   // lowered already, or raised on purpose
        return 0;
    return SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL) ? 1 : 0;
}

int usableCores()
{
    DWORD_PTR processMask = 0, systemMask = 0;
    int usable = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        for (DWORD_PTR bits = processMask; bits; bits &= bits - 1)
            ++usable;
    return usable > 0 ? usable : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Mesa's llvmpipe, where it stands in for the system's OpenGL (and under
// Wine, whose OpenGL is the host's), reads the same variable.
void limitRendererThreads(int count)
{
    if (std::getenv("LP_NUM_THREADS") || count <= 0)
        return;
    count = std::min(count, usableCores());
    _putenv_s("LP_NUM_THREADS", std::to_string(count).c_str());
}

// A child process starts at its own priority class's normal level on
// Windows: it never inherits a thread's priority, so nothing is to be done.
void keepChildrenAtOrdinaryPriority() {}

// The mixer thread runs "time critical", as SDL's own audio threads do.
long raiseThisThreadsPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    return currentThreadId();
}

namespace {

std::string utf8(const wchar_t* text, int length)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}   // namespace

std::uint64_t availableMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

std::string programPath()
{
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return n > 0 && n < path.size() ? utf8(path.data(), static_cast<int>(n)) : std::string();
}

// A process's parent is not followed on Windows: no answer ever changes.
long parentProcessId() { return 0; }

// Not measured on Windows, where the capture runs in one process.
std::uint64_t residentBytes() { return 0; }

// A process's parent is not followed on Windows: nothing to ask for.
bool endWithParent() { return true; }

std::vector<std::string> environmentEntries()
{
    std::vector<std::string> entries;
    wchar_t* const block = GetEnvironmentStringsW();
    if (!block)
        return entries;
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
        if (*e != L'=')   // the hidden per-drive entries ("=C:=C:\\...")
            entries.push_back(utf8(e, static_cast<int>(wcslen(e))));
    FreeEnvironmentStringsW(block);
    return entries;
}

std::string programNameFrom(std::string_view startedAs)
{
    const std::size_t separator = startedAs.find_last_of("\\/:");
    std::string name(separator == std::string_view::npos ? startedAs : startedAs.substr(separator + 1));
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

}   // namespace platform
