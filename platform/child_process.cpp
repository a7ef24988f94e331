// SPDX-License-Identifier: MIT
// child_process.cpp -- posix_spawnp with a pipe on the child's standard input
#include "platform/child_process.h"

#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>      // O_CLOEXEC, O_NONBLOCK, fcntl, F_SETPIPE_SZ
#include <poll.h>       // poll, POLLOUT
#include <spawn.h>      // posix_spawnp
#include <sys/stat.h>   // stat, S_ISREG
#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <unistd.h>     // close, write, pipe2, dup2

extern char** environ;   // NOLINT(readability-redundant-declaration): POSIX has the program declare it

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// After a signal, a child that neither takes input nor uses the processor
// for this long is stalled: we stop writing to it, or kill it. An encoder
// that works (it burns CPU, however slowly it reads) is let finish.
constexpr auto stallAfterSignal = std::chrono::seconds(2);
// Where the child's processor time cannot be read: the bound on waiting at all.
constexpr auto blindAfterSignal = std::chrono::seconds(20);
constexpr int pollMilliseconds = 50;
// Once one helper has been found stalled after a signal, the others get no
// further 2 s each: the capture is being given up on, and its end must come
// within the one wait (a video's frame and music encoders stalled together
// would otherwise take it three times over).
std::atomic<bool> gaveUp{false};

// The child's processor time so far in clock ticks (user + system, all its
// threads), from /proc; -1 when it cannot be read.
long long processorTicks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (!file)
        return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* p = read ? std::strrchr(line, ')') : nullptr;   // the name may hold spaces
    if (!p)
        return -1;
    // After ") ": state (3), then fields 4..13, utime (14), stime (15).
    unsigned long long user = 0, system = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    return static_cast<long long>(user + system);
}

// Once a signal has come: tells when the child has stalled.
class StallWatch {
public:
    explicit StallWatch(pid_t pid_) : pid(pid_) {}
    void progressed() { watching = false; }   // the child took input
    bool stalled()
    {
        if (interruptSignal() == 0)
            return false;
        if (gaveUp.load())
            return true;
        const Clock::time_point now = Clock::now();
        const long long ticks = processorTicks(pid);
        if (!watching || ticks != lastTicks) {
            if (!watching)
                first = now;
            watching = true;
            since = now;
            lastTicks = ticks;
            return false;
        }
        const bool stalled = ticks < 0 ? now - first > blindAfterSignal : now - since > stallAfterSignal;
        if (stalled)
            gaveUp.store(true);
        return stalled;
    }

private:
    pid_t pid;
    bool watching = false;       // a signal has come and the child has shown no progress since `first`
    Clock::time_point first{};   // when watching began
    Clock::time_point since{};   // the last sign of life seen
    long long lastTicks = -1;
};

}   // namespace

std::optional<std::string> findOnPath(const std::string& program, const std::string& searchPath)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? std::optional<std::string>(program) : std::nullopt;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = searchPath.find(':', begin);
        std::string dir = searchPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (dir.empty())
            dir = ".";   // an empty PATH entry means the current directory
        const std::string candidate = dir + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return std::nullopt;
        begin = end + 1;
    }
}

std::string programSearchPath()
{
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

bool ChildProcess::start(const std::vector<std::string>& arguments, bool pipeInput, std::string& error,
                         bool* missingProgram)
{
    wait();
    if (missingProgram)
        *missingProgram = false;
    if (arguments.empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (pipeInput) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        // A child that dies early must not kill us on the next write: the write reports EPIPE instead.
        ignoreBrokenPipes();
        // A large pipe (1 MiB, the usual limit) passes a frame in a few writes instead of twenty.
        // Best effort: a smaller pipe only costs speed.
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        // Our end never blocks: write waits in poll, where it can see a signal.
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);   // dup2 clears close-on-exec
    else
        // Never the terminal: the child is in a process group of its own, so the kernel would stop it
        // (SIGTTIN) the moment it read a terminal it inherited, and the capture would wait for ever.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);   // a process group of its own: no Ctrl-C from the terminal
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t child = -1;
    const int rc = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipeInput)
        close(fds[0]);
    if (rc != 0) {
        if (pipeInput)
            close(fds[1]);
        if (missingProgram)
            *missingProgram = rc == ENOENT;
        error = "cannot start " + arguments[0] + ": " + std::strerror(rc);
        return false;
    }
    pid = child;
    abandoned = false;
    watchChildProcess(pid);
    input = pipeInput ? fds[1] : -1;
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size)
{
    if (input < 0 || abandoned)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    StallWatch watch(pid);
    while (size > 0) {
        const ssize_t n = ::write(input, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            watch.progressed();
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;   // EPIPE: the child has gone
        if (watch.stalled()) {
            abandoned = true;   // later writes fail at once: one wait for a stalled child is enough
            return false;       // we were asked to end, and the child stopped reading
        }
        pollfd ready{input, POLLOUT, 0};
        poll(&ready, 1, pollMilliseconds);
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (input >= 0) {
        close(input);
        input = -1;
    }
}

int ChildProcess::wait()
{
    closeInput();
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t r;
    StallWatch watch(pid);
    for (;;) {
        r = waitpid(pid, &status, WNOHANG);
        if (r != 0 && !(r < 0 && errno == EINTR))
            break;
        if (r == 0 && (abandoned || watch.stalled()))
            kill(-pid, SIGKILL);   // asked to end, and the child neither ends nor works: its whole group
        poll(nullptr, 0, r == 0 ? 10 : 0);
    }
    unwatchChildProcess(pid);
    pid = -1;
    if (r < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}   // namespace platform
