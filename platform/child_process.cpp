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
#include <utility>      // exchange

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

namespace {

// The environment the child gets: ours with the setup's entries set,
// replaced ("NAME=value") or removed ("NAME").
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        entries.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::size_t equals = change.find('=');
        const std::string name = change.substr(0, equals) + "=";
        std::erase_if(entries, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (equals != std::string::npos)
            entries.push_back(change);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The pipe into the child's standard input: [0] the child's end, [1] ours
// (never blocking: write waits in poll, where it can see a signal).
bool makeInputPipe(int fds[2], std::string& error)
{
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // A child that dies early must not kill us on the next write: the write reports EPIPE instead.
    ignoreBrokenPipes();
    // A large pipe (1 MiB, the usual limit) passes a frame in a few writes instead of twenty.
    // Best effort: a smaller pipe only costs speed.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return true;
}

// The child's descriptors and working folder as the setup asks; false when
// the system cannot set the working folder.
bool describeChild(posix_spawn_file_actions_t& actions, const ChildSetup& setup, int inputEnd)
{
    if (inputEnd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputEnd, STDIN_FILENO);   // dup2 clears close-on-exec
    else
        // Never the terminal: the child is in a process group of its own, so the kernel would stop it
        // (SIGTTIN) the moment it read a terminal it inherited, and the capture would wait for ever.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    constexpr int created = O_WRONLY | O_CREAT | O_TRUNC;   // kept across the exec: no O_CLOEXEC
    if (!setup.outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.outputFile.c_str(), created, 0644);
    else if (setup.discardOutput)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!setup.errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errorFile.c_str(), created, 0644);
    if (setup.passedDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, setup.passedDescriptor, 3);
    if (setup.workingFolder.empty())
        return true;
#ifdef __GLIBC__
    return posix_spawn_file_actions_addchdir_np(&actions, setup.workingFolder.c_str()) == 0;
#else
    return false;
#endif
}

// posix_spawn(p) of argv with the setup's descriptors, in a process group of
// its own with SIGPIPE at its default; 0 or the error number.
int spawnChild(pid_t& child, std::vector<char*>& argv, const ChildSetup& setup, int inputEnd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const bool described = describeChild(actions, setup, inputEnd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);   // a process group of its own: no Ctrl-C from the terminal
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | (setup.ownGroup ? POSIX_SPAWN_SETPGROUP : 0));
    int rc = ENOSYS;
    if (described && setup.environment.empty()) {
        rc = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    } else if (described) {
        std::vector<std::string> entries = childEnvironment(setup.environment);
        std::vector<char*> envp = pointersTo(entries);
        // Looked up on the PATH the child gets, as a shell running it with that environment would.
        std::string path;
        for (const std::string& e : entries)
            if (e.rfind("PATH=", 0) == 0)
                path = e.substr(5);
        const std::optional<std::string> program =
            std::strchr(argv[0], '/') ? std::optional<std::string>(argv[0]) : findOnPath(argv[0], path);
        rc = program ? posix_spawn(&child, program->c_str(), &actions, &attributes, argv.data(), envp.data()) : ENOENT;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

}   // namespace

bool ChildProcess::start(const std::vector<std::string>& arguments, const ChildSetup& setup, std::string& error,
                         bool* missingProgram)
{
    wait();
    if (missingProgram)
        *missingProgram = false;
    if (arguments.empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<std::string> strings = arguments;
    std::vector<char*> argv = pointersTo(strings);
    int fds[2] = {-1, -1};
    if (setup.pipeInput && !makeInputPipe(fds, error))
        return false;
    pid_t child = -1;
    const int rc = spawnChild(child, argv, setup, fds[0]);
    if (fds[0] >= 0)
        close(fds[0]);
    if (rc != 0) {
        if (fds[1] >= 0)
            close(fds[1]);
        if (missingProgram)
            *missingProgram = rc == ENOENT;
        error = "cannot start " + arguments[0] + ": " + std::strerror(rc);
        return false;
    }
    pid = child;
    abandoned = false;
    endStatus = -1;
    ownGroup = setup.ownGroup;
    watchChildProcess(pid);
    input = fds[1];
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

namespace {

// The exit code, or 128 + the signal number for a child killed by one.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}   // namespace

bool ChildProcess::hasEnded()
{
    if (pid <= 0 || endStatus >= 0)
        return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return false;
    endStatus = exitCodeOf(status);
    return true;
}

void ChildProcess::signal(int number, bool wholeGroup)
{
    if (pid > 0 && endStatus < 0)
        kill(wholeGroup && ownGroup ? -pid : pid, number);
}

int ChildProcess::waitFor(std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!hasEnded()) {
        if (Clock::now() > deadline) {
            kill(ownGroup ? -pid : pid, SIGKILL);   // the child and whatever it started
            wait();
            return -1;
        }
        poll(nullptr, 0, 10);
    }
    return wait();
}

int ChildProcess::wait()
{
    closeInput();
    if (pid <= 0)
        return -1;
    if (endStatus >= 0) {   // reaped by hasEnded
        unwatchChildProcess(pid);
        pid = -1;
        return std::exchange(endStatus, -1);
    }
    int status = 0;
    pid_t r;
    StallWatch watch(pid);
    for (;;) {
        r = waitpid(pid, &status, WNOHANG);
        if (r != 0 && !(r < 0 && errno == EINTR))
            break;
        if (r == 0 && (abandoned || watch.stalled()))
            kill(ownGroup ? -pid : pid,
                 SIGKILL);   // asked to end, and the child neither ends nor works: its whole group
        poll(nullptr, 0, r == 0 ? 10 : 0);
    }
    unwatchChildProcess(pid);
    pid = -1;
    return r < 0 ? -1 : exitCodeOf(status);
}

}   // namespace platform
