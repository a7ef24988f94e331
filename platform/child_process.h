// SPDX-License-Identifier: MIT
// child_process.h -- a helper program started from an argument vector
//
// The program is looked up on PATH and started with posix_spawnp: no shell
// is involved, so spaces, quotes, ';' or '$' in an argument reach the
// program unchanged. Optionally the child's standard input is a pipe we
// write to (ChildSetup says what else it gets). The child runs in a process
// group of its own, so the terminal's Ctrl-C reaches only us, and we decide
// how the child's work ends (an encoder is let finish the frames it has). The object owns the pipe and
// reaps the child; write may be called from one other thread while the
// owner does nothing else with it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>   // pid_t
#include <vector>

namespace platform {

// The full path of a program found on the search path (a PATH value,
// directories separated by ':'); nothing when it is not there.
std::optional<std::string> findOnPath(const std::string& program, const std::string& searchPath);

// Where programs the capture starts (ffmpeg) are looked for: PATH; on
// Windows the program's own folder first, then PATH.
std::string programSearchPath();
// Whether programSearchPath begins with the program's own folder (Windows,
// where a user puts a helper program most readily), and helpers are named
// with their ".exe" there.
#ifdef _WIN32
inline constexpr bool helpersBesideTheProgram = true;
#else
inline constexpr bool helpersBesideTheProgram = false;
#endif

// How a child is started beyond its argument vector; by default its standard
// input is the null device and it shares our output, error, working folder
// and environment.
struct ChildSetup {
    bool pipeInput = false;                      // its standard input a pipe we write to (write)
    std::string workingFolder = {};              // where it runs; empty: ours
    std::string outputFile = {};                 // its standard output into this new (or emptied) file; empty: ours
    bool discardOutput = false;                  // its standard output to the null device (outputFile unset)
    std::string errorFile = {};                  // its standard error into this new (or emptied) file; empty: ours
    std::vector<std::string> environment = {};   // "NAME=value" set or replaced in its copy, "NAME" removed
    int passedDescriptor = -1;                   // one of ours it gets as its descriptor 3 (POSIX)
    bool ownGroup = true;   // false: in our process group, so that the terminal's Ctrl-C reaches it too
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();   // closes the input and waits for the child
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // arguments[0] is the program. Returns false with a reason (and
    // missingProgram set when it is not on PATH).
    bool start(const std::vector<std::string>& arguments, const ChildSetup& setup, std::string& error,
               bool* missingProgram = nullptr);
    bool start(const std::vector<std::string>& arguments, bool pipeInput, std::string& error,
               bool* missingProgram = nullptr)
    {
        return start(arguments, ChildSetup{.pipeInput = pipeInput}, error, missingProgram);
    }

    bool running() const { return pid > 0; }   // started and not yet waited for
    // Whether the child has ended (reaped then: wait returns its code at once).
    bool hasEnded();
    int processId() const { return pid; }
    // Sends the signal to the child, or to its whole process group (as a
    // terminal's Ctrl-C reaches every process of the group in front; a child
    // left in ours gets it alone).
    void signal(int number, bool wholeGroup);
    // wait, but the child and its group are killed when they have not ended
    // within the timeout; -1 then.
    int waitFor(std::chrono::milliseconds timeout);
    // Writes all bytes to the child's input; false when the child has gone
    // (or there is no pipe), or when a signal came (signals.h) and the
    // child then took nothing and used no processor time for 2 s: a stalled
    // child never holds us.
    bool write(const void* data, std::size_t size);
    void closeInput();
    // Closes the input and waits. Returns the exit code, 128 + the signal
    // number for a child killed by a signal, or -1 when there is no child.
    // Once a signal has come (signals.h), a child that neither ends nor
    // uses processor time for 2 s is killed (its process group); a working
    // one (an encoder finishing its frames) is waited for.
    int wait();

private:
    pid_t pid = -1;
    int input = -1;
    bool abandoned = false;   // a write gave up on a stalled child: later ones fail at once
    int endStatus = -1;       // once hasEnded has reaped the child: wait's answer
    bool ownGroup = true;     // in a process group of its own, ended as a group
};

}   // namespace platform
