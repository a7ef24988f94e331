// SPDX-License-Identifier: MIT
// spawned_process.cpp -- programs started by posix_spawn with pipes, reaped without waiting
#include "platform/spawned_process.h"

#include "platform/capabilities.h"   // processesAvailable

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A pipe whose two ends are numbered above the descriptors a program is
// given, so that placing them there never overwrites one; both close on
// exec until placed.
bool highPipe(int ends[2])
{
    // The kernel hands out the lowest free numbers, say 3 and 4. Each end is copied to the first
    // free number from 10 up and the low one closed, so a child's descriptor 3 can be placed
    // without overwriting a pipe end still to be placed. This holds for requested numbers below
    // 10.
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return false;
    for (int k = 0; k < 2; ++k) {
        ends[k] = fcntl(raw[k], F_DUPFD_CLOEXEC, 10);
        ::close(raw[k]);
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    // When just one copy succeeded it is closed here, so a failure leaves no descriptor behind.
    for (int k = 0; k < 2; ++k)
        if (ends[k] >= 0)
            ::close(ends[k]);
    return false;
}

// On a descriptor that is not open F_GETFL gives -1 and F_SETFL then fails as well, so the one
// result covers both calls.
bool makeNonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

// The processes running now, for the job-control handlers. Their process
// groups are their own, so the terminal's signals reach this process alone.
constexpr int maxRunning = 512;
// Signal handlers read this table, hence atomics and a fixed size instead of a lock or a container
// that allocates. 0 marks a free slot; with all slots taken, a further process is not noted and
// the handlers pass it by.
std::atomic<long> runningProcesses[maxRunning];

void noteRunning(long pid, bool running)
{
    for (std::atomic<long>& slot : runningProcesses) {
        // One exchange serves both directions: 0 becomes pid to claim a slot, pid becomes 0 to
        // free it.
        long expected = running ? 0 : pid;
        if (slot.compare_exchange_strong(expected, running ? pid : 0))
            return;
    }
}

void signalRunning(int signal)
{
    // The check for a positive pid matters: kill with 0 would signal this process's own group.
    for (std::atomic<long>& slot : runningProcesses)
        if (const long pid = slot.load(); pid > 0)
            kill(static_cast<pid_t>(pid), signal);
}

extern "C" void onJobStop(int signal)
{
    // The handler may run between a failed call and the code that reads its errno.
    const int saved = errno;
    signalRunning(SIGSTOP);
    // Stopped by the same signal in the default way, then on from here when continued.
    struct sigaction defaults {
    }, previous{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, &previous);
    // The signal is blocked while its own handler runs, so raise would only leave it pending.
    // Unblocked, with the default action in place, it stops the process inside raise.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Reached once the process is continued. The handler goes back in so that the next Ctrl-Z
    // comes here too, and only then are the children woken.
    sigaction(signal, &previous, nullptr);
    signalRunning(SIGCONT);
    errno = saved;
}

extern "C" void onJobContinue(int)
{
    const int saved = errno;
    signalRunning(SIGCONT);   // continued after a SIGSTOP that only this process got
    errno = saved;
}

constexpr int jobSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
struct sigaction previousJobHandlers[std::size(jobSignals)]{};

// The file actions that make the request's descriptors; `ends` holds the child's end of each pipe.
void placeDescriptors(posix_spawn_file_actions_t& actions, const SpawnedProcess::Request& request,
                      const std::vector<int>& ends)
{
    // The actions run in the child in list order, so a handedFrom must not be a number that an
    // earlier entry has already replaced. The placed copies stay open across exec, while the
    // originals marked close-on-exec vanish.
    for (std::size_t k = 0; k < request.descriptors.size(); ++k) {
        const SpawnedProcess::Descriptor& d = request.descriptors[k];
        if (d.kind == SpawnedProcess::Descriptor::nothing)
            posix_spawn_file_actions_addopen(&actions, d.number, "/dev/null", d.number == 0 ? O_RDONLY : O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(
                &actions, d.kind == SpawnedProcess::Descriptor::handed ? d.handedFrom : ends[k], d.number);
    }
}

// Interrupt, terminate and hang up at their defaults, no signal blocked, a process group of its own.
void setAttributes(posix_spawnattr_t& attributes)
{
    // An ignored signal stays ignored across exec, so these three are reset explicitly.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 means a new group whose id is the child's own pid. The attributes set here count
    // only with their flags in the next call.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

std::vector<char*> pointers(const std::vector<std::string>& strings, const std::string* first = nullptr)
{
    // The result borrows the strings' memory, so they must outlive it. Program /bin/x with
    // argument a gives /bin/x, a and the closing null pointer that exec needs.
    std::vector<char*> out;
    if (first)
        out.push_back(const_cast<char*>(first->c_str()));
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}   // namespace

bool spawningAvailable() { return processesAvailable(); }

PipeEnd PipeEnd::adopt(int inherited)
{
    // Polled between other work, never to block it, and not handed on to the programs this one starts.
    if (inherited < 0 || !makeNonBlocking(inherited) || fcntl(inherited, F_SETFD, FD_CLOEXEC) != 0)
        return {};
    return PipeEnd(inherited);
}

PipeEnd::~PipeEnd() { close(); }

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept
{
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

void PipeEnd::close()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

void PipeEnd::readAvailable(std::string& into)
{
    char block[4096];
    // End of file, an empty pipe and an error all end the loop alike; the caller sees only what
    // was appended.
    for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;)
        into.append(block, static_cast<std::size_t>(n));
}

PipeEnd::Written PipeEnd::write(std::string_view text)
{
    if (fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
        return Written::whole;
    // Full can be tried again later. A reader that has gone gives EPIPE, thus failed, provided
    // SIGPIPE is ignored.
    return fd >= 0 && errno == EAGAIN ? Written::full : Written::failed;
}

SpawnedProcess::~SpawnedProcess()
{
    // Frees the slot, so that the handlers never signal a later process that gets the same pid.
    // The child itself runs on.
    if (running())
        noteRunning(pid, false);
}

// The table holds pids, not objects, so a move leaves it alone; with pid -1 the source no longer
// counts as running and its destructor frees nothing.
SpawnedProcess::SpawnedProcess(SpawnedProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)), status(other.status), pipes(std::move(other.pipes))
{
}

SpawnedProcess& SpawnedProcess::operator=(SpawnedProcess&& other) noexcept
{
    if (this != &other) {
        if (running())
            noteRunning(pid, false);
        pid = std::exchange(other.pid, -1);
        status = other.status;
        pipes = std::move(other.pipes);
    }
    return *this;
}

SpawnedProcess::Started SpawnedProcess::start(const Request& request, std::string& reason)
{
    // Runs parallel to the descriptors, with -1 where no pipe is made. The ends in kept close
    // themselves on an early return.
    std::vector<int> childEnds(request.descriptors.size(), -1);
    std::vector<std::pair<int, PipeEnd>> kept;
    const auto closeChildEnds = [&] {
        for (const int fd : childEnds)
            if (fd >= 0)
                ::close(fd);
    };
    for (std::size_t k = 0; k < request.descriptors.size(); ++k) {
        const Descriptor& d = request.descriptors[k];
        int ends[2];
        if (d.kind != Descriptor::pipeIn && d.kind != Descriptor::pipeOut)
            continue;
        if (!highPipe(ends)) {
            reason = std::strerror(errno);
            closeChildEnds();
            return Started::noPipe;
        }
        // End 0 of a pipe reads and end 1 writes: for pipeIn the child gets 0 and this process
        // keeps 1. Only the kept end is made non-blocking; the child's blocks as programs expect.
        const bool childReads = d.kind == Descriptor::pipeIn;
        childEnds[k] = ends[childReads ? 0 : 1];
        makeNonBlocking(ends[childReads ? 1 : 0]);
        kept.emplace_back(d.number, PipeEnd(ends[childReads ? 1 : 0]));
    }
    const std::vector<char*> argv = pointers(request.arguments, &request.program);
    const std::vector<char*> envp = pointers(request.environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    placeDescriptors(actions, request, childEnds);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    setAttributes(attributes);
    pid_t started = -1;
    // Returns the error number itself instead of setting errno.
    const int result = posix_spawn(&started, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Needed after success too: while this process held a copy of the child's write end, reading
    // would never reach end of file.
    closeChildEnds();
    if (result != 0) {
        reason = std::strerror(result);
        return Started::noProcess;
    }
    pid = started;
    status.reset();
    pipes = std::move(kept);
    noteRunning(pid, true);
    return Started::yes;
}

std::optional<int> SpawnedProcess::reap()
{
    // Once reaped, a pid may belong to another process, so it is never waited for again.
    if (status || pid <= 0)
        return status;
    int raw = 0;
    // Gives 0 while the child runs, which leaves status empty. An exit with 3 gives 3, a death by
    // SIGKILL 128 + 9 = 137.
    const pid_t done = waitpid(static_cast<pid_t>(pid), &raw, WNOHANG);
    if (done == pid)
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    else if (done < 0 && errno != EINTR)
        status = 1;   // not ours to wait for: as a failure
    if (status)
        noteRunning(pid, false);
    return status;
}

void SpawnedProcess::signal(int signal) const
{
    // Until it is reaped, an ended child keeps its pid, so the signal cannot hit a stranger.
    if (running())
        kill(static_cast<pid_t>(pid), signal);
}

void SpawnedProcess::resume() const { signal(SIGCONT); }

PipeEnd& SpawnedProcess::pipe(int number)
{
    for (auto& [n, end] : pipes)
        if (n == number)
            return end;
    // An unknown number gets an invalid end: reads append nothing and writes fail.
    static PipeEnd none;
    return none;
}

void SpawnedProcess::closePipes() { pipes.clear(); }

FollowJobControl::FollowJobControl()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The earlier handlers are kept in one global array, so only one such object may live at a
    // time; a second would overwrite them with these handlers.
    for (std::size_t k = 0; k < std::size(jobSignals); ++k) {
        action.sa_handler = jobSignals[k] == SIGCONT ? onJobContinue : onJobStop;
        sigaction(jobSignals[k], &action, &previousJobHandlers[k]);
    }
}

FollowJobControl::~FollowJobControl()
{
    for (std::size_t k = 0; k < std::size(jobSignals); ++k)
        sigaction(jobSignals[k], &previousJobHandlers[k], nullptr);
}

}   // namespace platform
