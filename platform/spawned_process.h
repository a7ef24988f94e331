// SPDX-License-Identifier: MIT
// spawned_process.h -- a program started with pipes handed down, in a process group of its own
//
// A SpawnedProcess is another program run beside this one: its standard
// streams and any further descriptors are pipes whose other ends this
// process keeps (or /dev/null, or a descriptor of this process handed down
// under another number), its signals to interrupt, terminate and hang up at
// their defaults and none blocked, and it leads a process group of its own,
// so that the terminal's Ctrl-C reaches this process alone, which passes it
// on as it sees fit. The ends kept here never block: reads take what is
// there, writes go whole or not at all.
//
// While a FollowJobControl lives, a Ctrl-Z (SIGTSTP, SIGTTIN, SIGTTOU) stops
// every spawned process still running together with this one, and SIGCONT
// continues them.
//
// Where processes are not available (Windows, the web) start() fails and
// says so; PipeEnd::adopt gives an end that is not valid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// SpawnedProcess can start programs here.
bool spawningAvailable();

// One end of a pipe kept by this process: non-blocking, closed on exec and when dropped.
class PipeEnd {
public:
    PipeEnd() = default;
    // A descriptor this process was given by the one that started it; not valid when it is not open.
    static PipeEnd adopt(int inherited);
    ~PipeEnd();
    PipeEnd(PipeEnd&& other) noexcept;
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    bool valid() const { return fd >= 0; }
    // Appends what can be read without waiting to `into`.
    void readAvailable(std::string& into);
    enum class Written { whole, full, failed };
    // `text` (shorter than the system's atomic pipe write) written whole or
    // not at all: full when the pipe has no room now.
    Written write(std::string_view text);
    void close();

private:
    explicit PipeEnd(int fd_) : fd(fd_) {}
    friend class SpawnedProcess;
    int fd = -1;
};

class SpawnedProcess {
public:
    // What the program's descriptor `number` is.
    struct Descriptor {
        enum Kind { pipeIn, pipeOut, nothing, handed } kind;   // pipeIn: the program reads it
        int number;
        int handedFrom = -1;   // handed: this process's descriptor
    };
    struct Request {
        std::string program;   // a path: not looked up
        std::vector<std::string> arguments;
        std::vector<std::string> environment;   // NAME=VALUE, the whole environment
        std::vector<Descriptor> descriptors;    // besides these, what this process has open without close-on-exec
    };

    SpawnedProcess() = default;
    ~SpawnedProcess();   // the pipes closed; the process is not waited for (reap it first)
    SpawnedProcess(SpawnedProcess&& other) noexcept;
    SpawnedProcess& operator=(SpawnedProcess&& other) noexcept;
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    enum class Started { yes, noPipe, noProcess };
    // Starts it; when it cannot be, says which step failed and why (the system's words in `reason`).
    Started start(const Request& request, std::string& reason);
    long id() const { return pid; }   // -1 before it started
    bool running() const { return pid > 0 && !status; }
    // Its end, without waiting: the exit code, or 128 + the signal that ended
    // it; nothing while it runs. Asked again, the same answer.
    std::optional<int> reap();
    // Sends it `signal` (a no-op once it has ended).
    void signal(int signal) const;
    // Continues it if it was stopped.
    void resume() const;
    // This process's end of the pipe that is the program's descriptor `number`.
    PipeEnd& pipe(int number);
    void closePipes();

private:
    long pid = -1;
    std::optional<int> status;
    std::vector<std::pair<int, PipeEnd>> pipes;
};

// Ctrl-Z and fg or bg stop and continue the spawned processes with this one, while it lives.
class FollowJobControl {
public:
    FollowJobControl();
    ~FollowJobControl();
    FollowJobControl(const FollowJobControl&) = delete;
    FollowJobControl& operator=(const FollowJobControl&) = delete;
};

}   // namespace platform
