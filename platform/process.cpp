// SPDX-License-Identifier: MIT
// process.cpp -- module handle, process exit, thread priorities
#include "process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>   // strncmp
#include <filesystem>
#include <fstream>
#include <mutex>   // call_once
#include <string>
#include <thread>   // hardware_concurrency

#ifdef __linux__
#include <csignal>          // sigaction, SIGXCPU
#include <pthread.h>        // pthread_atfork
#include <sched.h>          // sched_getscheduler, sched_setscheduler, SCHED_RR, SCHED_RESET_ON_FORK
#include <sys/resource.h>   // getpriority, setpriority, setrlimit, RLIMIT_RTTIME
#include <sys/syscall.h>    // SYS_gettid
#endif
#include <cstdio>
#include <fcntl.h>    // open
#include <unistd.h>   // syscall, getppid, readlink, dup, environ
#ifdef __linux__
#include <sys/prctl.h>   // PR_SET_PDEATHSIG
#endif

extern char** environ;   // NOLINT(readability-redundant-declaration): POSIX has the program declare it

namespace platform {

struct ModuleRecord {};

ModuleHandle getModuleHandle()
{
    static ModuleRecord self;
    return &self;
}

void exitProcess(int code) { std::exit(code); }

#ifdef __linux__

long currentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

bool isRendererThreadName(const char* name) { return std::strncmp(name, "llvmpipe-", 9) == 0; }

int usableCores()
{
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return CPU_COUNT(&usable);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void limitRendererThreads(int count)
{
    if (std::getenv("LP_NUM_THREADS") || count <= 0)
        return;
    count = std::min(count, usableCores());
    setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 0);
}

namespace {
int niceAtStart = 0;
void restoreNiceInChild() { setpriority(PRIO_PROCESS, 0, niceAtStart); }   // async-signal-safe: one system call
}   // namespace

void keepChildrenAtOrdinaryPriority()
{
    static std::once_flag once;
    std::call_once(once, [] {
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, 0);
        niceAtStart = errno == 0 ? now : 0;
        pthread_atfork(nullptr, nullptr, restoreNiceInChild);
    });
}

// Linux keeps the nice value per thread; each one is listed under
// /proc/self/task with the name its creator gave it.
int lowerRenderingThreadsPriority(int nice)
{
    keepChildrenAtOrdinaryPriority();
    const long self = currentThreadId();
    int lowered = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string id = entry.path().filename().string();
        char* end = nullptr;
        const long tid = std::strtol(id.c_str(), &end, 10);
        if (*end != '\0' || tid <= 0)
            continue;
        if (tid != self) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (!isRendererThreadName(name.c_str()))
                continue;
        }
        const int policy = sched_getscheduler(static_cast<pid_t>(tid));
        if (policy != SCHED_OTHER && policy != SCHED_BATCH)
            continue;   // real-time (or already idle)
        const auto who = static_cast<id_t>(tid);
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, who);
        if (errno == 0 && now < nice && setpriority(PRIO_PROCESS, who, nice) == 0)
            ++lowered;
    }
    return lowered;
}

namespace {

// How long (µs of processor time) a real-time thread may run without once
// waiting: a mixer thread waits for the device every buffer (a few ms).
// Past the soft limit the kernel sends SIGXCPU and the mixer goes back to
// ordinary scheduling; the hard limit (the kernel's SIGKILL) is the last resort.
constexpr rlim_t realTimeBudgetUs = 200000, realTimeHardLimitUs = 2000000;
std::atomic<long> realTimeThread{0};

void onRealTimeBudgetSpent(int)
{
    const long thread = realTimeThread.exchange(0);
    if (thread == 0)
        return;
    sched_param ordinary{};
    sched_setscheduler(static_cast<pid_t>(thread), SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary);
    static const char line[] = "the mixer thread ran 200 ms without a pause: it runs at ordinary priority now\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
}

// Bounds the time a real-time thread of this process may run unbroken (never
// raising a tighter limit set before) and demotes the mixer when it is spent.
bool boundRealTime()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > realTimeBudgetUs) {
        limit.rlim_cur = realTimeBudgetUs;
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > realTimeHardLimitUs)
            limit.rlim_max = std::max<rlim_t>(realTimeHardLimitUs, limit.rlim_cur);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
            return false;
    }
    struct sigaction action {};
    action.sa_handler = onRealTimeBudgetSpent;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGXCPU, &action, nullptr) == 0;
}

}   // namespace

// The calling thread, first choice real-time round-robin at the lowest
// real-time priority (above every ordinary thread, below sound servers' own
// real-time threads), bounded in time, else the best nice value the limits
// allow; either way reset to ordinary in any child forked later. Neither is
// required: without them the output still works, with less slack. Returns
// the thread's id as the scheduler knows it.
long raiseThisThreadsPriority()
{
    const auto thread = currentThreadId();
    sched_param realtime{};
    realtime.sched_priority = sched_get_priority_min(SCHED_RR);
    if (boundRealTime()) {
        realTimeThread.store(thread);
        if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &realtime) == 0)
            return thread;
        realTimeThread.store(0);
    }
    sched_param ordinary{};
    sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary);   // a raised nice value is not inherited
    for (int nice = -20; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0)
            break;
    return thread;
}

#else

long currentThreadId() { return 0; }
bool isRendererThreadName(const char*) { return false; }
int lowerRenderingThreadsPriority(int) { return 0; }
void keepChildrenAtOrdinaryPriority() {}
int usableCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }
void limitRendererThreads(int) {}
long raiseThisThreadsPriority() { return 0; }

#endif

std::uint64_t availableMemory()
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (info >> key >> value >> unit)
        if (key == "MemAvailable:")
            return value * 1024;
    return 0;   // not known
}

std::string programPath()
{
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

long parentProcessId() { return static_cast<long>(getppid()); }

std::uint64_t residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool endWithParent()
{
#ifdef __linux__
    return prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() != 1;
#else
    return true;
#endif
}

std::vector<std::string> environmentEntries()
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        entries.emplace_back(*e);
    return entries;
}

std::string programNameFrom(std::string_view startedAs)
{
    const std::size_t slash = startedAs.find_last_of('/');
    return std::string(slash == std::string_view::npos ? startedAs : startedAs.substr(slash + 1));
}

}   // namespace platform
