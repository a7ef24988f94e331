// process_win.cpp -- module handle, process exit, thread priorities and the
// timer resolution on Windows
#include "process.h"
#include "program_name_win.h"

#include <windows.h>

#include <tlhelp32.h>   // CreateToolhelp32Snapshot, Thread32First/Next

#include <cstdlib>
#include <string>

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

// Windows has no nice values: every nice value above 0 maps to "below
// normal", one step under the threads of ordinary programs.
void lowerOtherThreadsPriority(int nice, long spared)
{
    if (nice <= 0)
        return;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != self || static_cast<long>(entry.th32ThreadID) == spared)
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_SET_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        if (GetThreadPriority(thread) == THREAD_PRIORITY_NORMAL)   // raised ones (SDL's audio thread) stay
            SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

// The mixer thread runs "time critical", as SDL's own audio threads do.
long raiseThisThreadsPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    return currentThreadId();
}

}   // namespace platform
