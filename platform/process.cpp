// process.cpp -- module handle, process exit, thread priorities
#include "process.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef __linux__
#include <pthread.h>        // pthread_setschedparam, pthread_self
#include <sched.h>          // sched_getscheduler, sched_get_priority_min, SCHED_RR, SCHED_OTHER, SCHED_BATCH
#include <sys/resource.h>   // getpriority, setpriority
#include <sys/syscall.h>    // SYS_gettid
#include <unistd.h>         // syscall
#endif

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

// Linux keeps the nice value per thread; each one is listed under /proc/self/task.
void lowerOtherThreadsPriority(int nice, long spared)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long tid = std::strtol(name.c_str(), &end, 10);
        if (*end != '\0' || tid <= 0 || tid == spared)
            continue;
        const int policy = sched_getscheduler(static_cast<pid_t>(tid));
        if (policy != SCHED_OTHER && policy != SCHED_BATCH)
            continue;   // real-time (or already idle)
        const auto who = static_cast<id_t>(tid);
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, who);
        if (errno == 0 && now < nice)
            setpriority(PRIO_PROCESS, who, nice);
    }
}

// Real-time round-robin at the lowest real-time priority (above every
// ordinary thread, below sound servers' own real-time threads), else the
// best nice value the limits allow.
long raiseThisThreadsPriority()
{
    const auto thread = currentThreadId();
    sched_param realtime{};
    realtime.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &realtime) == 0)
        return thread;
    for (int nice = -20; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0)
            break;
    return thread;
}

#else

long currentThreadId() { return 0; }
void lowerOtherThreadsPriority(int, long) {}
long raiseThisThreadsPriority() { return 0; }

#endif

}   // namespace platform
