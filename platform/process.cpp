// process.cpp -- module handle, process exit, thread priorities
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>   // strncmp
#include <filesystem>
#include <fstream>
#include <mutex>   // call_once
#include <string>

#ifdef __linux__
#include <pthread.h>        // pthread_atfork
#include <sched.h>          // sched_getscheduler, SCHED_OTHER, SCHED_BATCH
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

bool isRendererThreadName(const char* name) { return std::strncmp(name, "llvmpipe-", 9) == 0; }

void limitRendererThreads(int count)
{
    if (std::getenv("LP_NUM_THREADS") || count <= 0)
        return;
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        count = std::min(count, CPU_COUNT(&usable));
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

#else

long currentThreadId() { return 0; }
bool isRendererThreadName(const char*) { return false; }
int lowerRenderingThreadsPriority(int) { return 0; }
void keepChildrenAtOrdinaryPriority() {}
void limitRendererThreads(int) {}

#endif

}   // namespace platform
