// SPDX-License-Identifier: MIT
// child_process_win.cpp -- the helper program (ffmpeg) on Windows: CreateProcessW
//
// The argument vector becomes one command line quoted the way the C
// runtime's parser (CommandLineToArgvW) splits it again, so spaces, quotes
// and backslashes in an argument reach the program unchanged; no shell is
// involved. The child's standard input is a pipe we write to, or the NUL
// device; its output and errors are ours. Every child is put in one job
// object that ends its processes when the program ends, however it ends.
// A child gets CREATE_NEW_PROCESS_GROUP: the console's Ctrl-C reaches only
// us, and we decide how the child's work ends.
//
// The header's members hold the child's process id (pid) and a C runtime
// descriptor on the pipe's writing end (input); the process handles are kept
// here by id, since the header has no place for a HANDLE.
#include "platform/child_process.h"

#include "platform/data_files.h"   // executableFolder
#include "platform/signals.h"
#include "platform/utf16_win.h"

#include <windows.h>

#include <fcntl.h>   // _O_BINARY, _O_WRONLY
#include <io.h>      // _open_osfhandle, _write, _close

#include <algorithm>
#include <cstdlib>   // getenv
#include <map>
#include <mutex>

namespace platform {
namespace {

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (text) {
        message = utf8(text);
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

std::mutex handlesLock;
std::map<pid_t, HANDLE> processHandles;   // by process id, until waited for

// The job that takes every child down with the program (its handle is
// closed by the system when the program ends, whichever way).
HANDLE childrenJob()
{
    static const HANDLE job = [] {
        const HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}   // namespace

// One argument as CommandLineToArgvW reads it back: quoted when it is empty
// or holds a blank or a quote; backslashes doubled only before a quote.
static std::wstring quoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');   // before the closing quote
            break;
        }
        if (*it == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

// Windows: PATH entries are separated by ';', and a name without an
// extension is tried with ".exe" (what CreateProcessW itself adds).
std::optional<std::string> findOnPath(const std::string& program, const std::string& searchPath)
{
    const bool hasExtension = program.find('.', program.find_last_of("/\\") + 1) != std::string::npos;
    const std::string name = hasExtension ? program : program + ".exe";
    if (program.find_first_of("/\\:") != std::string::npos)
        return isFile(utf16(name)) ? std::optional<std::string>(name) : std::nullopt;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = searchPath.find(';', begin);
        std::string dir = searchPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) {
            const std::string candidate = dir + (dir.back() == '\\' || dir.back() == '/' ? "" : "\\") + name;
            if (isFile(utf16(candidate)))
                return candidate;
        }
        if (end == std::string::npos)
            return std::nullopt;
        begin = end + 1;
    }
}

// Beside the program first, where a Windows user puts ffmpeg.exe most
// readily (and where Windows itself looks first for a program started by name).
std::string programSearchPath()
{
    const char* path = std::getenv("PATH");
    const std::string own = executableFolder();
    return own.empty() ? std::string(path ? path : "") : own + ";" + (path ? path : "");
}

namespace {

// A file the child writes its output or errors into, made new or emptied; inheritable.
HANDLE childFile(const std::string& path, SECURITY_ATTRIBUTES& inheritable)
{
    return CreateFileW(utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE nullDevice(DWORD access, SECURITY_ATTRIBUTES& inheritable)
{
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

std::wstring commandLineOf(const std::vector<std::string>& arguments)
{
    std::wstring commandLine;
    for (const std::string& a : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoteArgument(utf16(a));
    return commandLine;
}

// The child's standard handles as the setup asks (inheritable; INVALID_HANDLE_VALUE:
// the child shares ours), and our end of its input pipe.
struct StandardHandles {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE ourEnd = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE errors = INVALID_HANDLE_VALUE;

    // The child's ends, once it has its copies.
    void closeChildEnds() const
    {
        for (const HANDLE h : {input, output, errors})
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
    }
};

bool openStandardHandles(const ChildSetup& setup, SECURITY_ATTRIBUTES& inheritable, StandardHandles& handles,
                         std::string& error)
{
    if (setup.pipeInput) {
        // 1 MiB: a frame passes in a few writes. Only the child's end is inherited.
        if (!CreatePipe(&handles.input, &handles.ourEnd, &inheritable, 1 << 20)) {
            error = "cannot make a pipe: " + systemMessage(GetLastError());
            return false;
        }
        SetHandleInformation(handles.ourEnd, HANDLE_FLAG_INHERIT, 0);
    } else {
        handles.input = nullDevice(GENERIC_READ, inheritable);
    }
    handles.output = !setup.outputFile.empty() ? childFile(setup.outputFile, inheritable)
                     : setup.discardOutput     ? nullDevice(GENERIC_WRITE, inheritable)
                                               : INVALID_HANDLE_VALUE;
    handles.errors = setup.errorFile.empty() ? INVALID_HANDLE_VALUE : childFile(setup.errorFile, inheritable);
    return true;
}

// The list that lets the child inherit its three standard handles only, not
// every inheritable handle we hold. Without it (ok() false) every
// inheritable handle goes along.
class InheritOnly {
public:
    explicit InheritOnly(const STARTUPINFOW& startup)
    {
        for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
            bool seen = h == nullptr || h == INVALID_HANDLE_VALUE;
            for (DWORD i = 0; i < count; ++i)
                seen = seen || handles[i] == h;
            if (!seen) {
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
                handles[count++] = h;
            }
        }
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        bytes.resize(size);
        made = InitializeProcThreadAttributeList(list(), 1, 0, &size);
        ready = made && (count == 0 || UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                                 count * sizeof(HANDLE), nullptr, nullptr));
    }
    ~InheritOnly()
    {
        if (made)
            DeleteProcThreadAttributeList(list());
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    bool ok() const { return ready; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(bytes.data()); }

private:
    HANDLE handles[3] = {};
    DWORD count = 0;
    std::vector<unsigned char> bytes;
    bool made = false, ready = false;
};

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
    if (!setup.environment.empty() || setup.passedDescriptor >= 0) {
        error = "cannot start " + arguments[0] + ": a changed environment or a passed descriptor is POSIX only";
        return false;
    }
    const std::optional<std::string> program = findOnPath(arguments[0], programSearchPath());
    if (!program) {
        if (missingProgram)
            *missingProgram = true;
        error = "cannot start " + arguments[0] + ": No such file or directory";
        return false;
    }
    std::wstring commandLine = commandLineOf(arguments);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    StandardHandles handles;
    if (!openStandardHandles(setup, inheritable, handles, error))
        return false;
    STARTUPINFOEXW startupEx{};
    STARTUPINFOW& startup = startupEx.StartupInfo;
    startup.cb = sizeof startupEx;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles.input;
    startup.hStdOutput = handles.output != INVALID_HANDLE_VALUE ? handles.output : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = handles.errors != INVALID_HANDLE_VALUE ? handles.errors : GetStdHandle(STD_ERROR_HANDLE);
    InheritOnly inheritOnly(startup);
    startupEx.lpAttributeList = inheritOnly.ok() ? inheritOnly.list() : nullptr;

    PROCESS_INFORMATION process{};
    const std::wstring application = utf16(*program);
    const DWORD flags = (setup.ownGroup ? CREATE_NEW_PROCESS_GROUP : 0) | CREATE_SUSPENDED |
                        CREATE_UNICODE_ENVIRONMENT | (inheritOnly.ok() ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const std::wstring folder = utf16(setup.workingFolder);
    const BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    const DWORD startError = GetLastError();
    handles.closeChildEnds();
    if (!started) {
        if (handles.ourEnd != INVALID_HANDLE_VALUE)
            CloseHandle(handles.ourEnd);
        if (missingProgram)
            *missingProgram = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND;
        error = "cannot start " + arguments[0] + ": " + systemMessage(startError);
        return false;
    }
    if (const HANDLE job = childrenJob())
        AssignProcessToJobObject(job, process.hProcess);   // before it runs: its own children join too
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    {
        const std::lock_guard<std::mutex> hold(handlesLock);
        processHandles[static_cast<pid_t>(process.dwProcessId)] = process.hProcess;
    }
    pid = static_cast<pid_t>(process.dwProcessId);
    abandoned = false;
    endStatus = -1;
    ownGroup = setup.ownGroup;
    watchChildProcess(pid);
    input = setup.pipeInput ? _open_osfhandle(reinterpret_cast<intptr_t>(handles.ourEnd), _O_WRONLY | _O_BINARY) : -1;
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size)
{
    // (A write to the pipe blocks until the child reads: a stalled child
    // holds it until the second Ctrl-C, which ends the program at once.)
    if (input < 0 || abandoned)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        const int n = ::_write(input, bytes, chunk);
        if (n <= 0)
            return false;   // the child has gone (a broken pipe)
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (input >= 0) {
        ::_close(input);
        input = -1;
    }
}

namespace {

// The child's handle, still kept; null once waited for.
HANDLE handleOf(pid_t pid)
{
    const std::lock_guard<std::mutex> hold(handlesLock);
    const auto it = processHandles.find(pid);
    return it == processHandles.end() ? nullptr : it->second;
}

}   // namespace

bool ChildProcess::hasEnded()
{
    const HANDLE process = pid > 0 ? handleOf(pid) : nullptr;
    return !process || WaitForSingleObject(process, 0) != WAIT_TIMEOUT;
}

// Windows has no signals to send: the child is ended with the code a signal would leave.
void ChildProcess::signal(int number, bool)
{
    if (const HANDLE process = pid > 0 ? handleOf(pid) : nullptr)
        TerminateProcess(process, static_cast<UINT>(128 + number));
}

int ChildProcess::waitFor(std::chrono::milliseconds timeout)
{
    const HANDLE process = pid > 0 ? handleOf(pid) : nullptr;
    if (process && WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_TIMEOUT) {
        TerminateProcess(process, 128 + 9);   // what a SIGKILL would report
        wait();
        return -1;
    }
    return wait();
}

int ChildProcess::wait()
{
    closeInput();
    if (pid <= 0)
        return -1;
    HANDLE process = nullptr;
    {
        const std::lock_guard<std::mutex> hold(handlesLock);
        const auto it = processHandles.find(pid);
        if (it != processHandles.end()) {
            process = it->second;
            processHandles.erase(it);
        }
    }
    pid = -1;
    if (!process)
        return -1;
    // Once a signal has come, a child that neither ends nor uses processor
    // time for 2 s is ended (its job's other processes go with the program).
    ULONGLONG lastBusy = 0, stillSince = 0;
    DWORD waited;
    while ((waited = WaitForSingleObject(process, 10)) == WAIT_TIMEOUT) {
        if (interruptSignal() == 0)
            continue;
        FILETIME created, exited, kernel, user;
        ULONGLONG busy = 0;
        if (GetProcessTimes(process, &created, &exited, &kernel, &user))
            busy = (ULONGLONG(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                   (ULONGLONG(user.dwHighDateTime) << 32 | user.dwLowDateTime);
        const ULONGLONG now = GetTickCount64();
        if (stillSince == 0 || busy != lastBusy) {
            lastBusy = busy;
            stillSince = now;
        } else if (now - stillSince > 2000) {
            TerminateProcess(process, 128 + 9);   // what a SIGKILL would report
        }
    }
    DWORD code = 0;
    const bool ok = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    unwatchChildProcess(static_cast<int>(GetProcessId(process)));
    CloseHandle(process);
    return ok ? static_cast<int>(code) : -1;
}

}   // namespace platform
