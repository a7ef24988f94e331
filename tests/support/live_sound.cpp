// live_sound.cpp -- private PulseAudio server, recorder, busy cores and the dropout count
#include "tests/support/live_sound.h"

#include "player/player.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>   // O_WRONLY, O_CLOEXEC, O_CREAT
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>   // posix_spawnp
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <thread>
#include <unistd.h>   // getpid, close, read, pipe2

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace live {
namespace {

// The process's environment with the given entries put over it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Spawns with optional working folder and stdout file or pipe; returns the pid or -1 (reason in error).
pid_t spawn(std::vector<std::string> arguments, const fs::path& folder, const std::vector<std::string>& environment,
            int stdoutFd, const fs::path& stdoutFile, std::string& error, bool quietErrors = false)
{
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    if (quietErrors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + arguments[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

std::vector<std::int16_t> readSamples(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool hasSound(const fs::path& file)
{
    const std::vector<std::int16_t> samples = readSamples(file);
    for (const std::int16_t v : samples)
        if (v != 0)
            return true;
    return false;
}

fs::path freshFolder(const char* prefix)
{
    static int counter = 0;
    const fs::path folder =
        fs::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}   // namespace

Dropouts findDropouts(const std::vector<std::int16_t>& stereo, double minimumMs)
{
    Dropouts d;
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    while (first < frames && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0)
        ++first;
    if (first == frames)
        return d;
    d.firstSoundSeconds = double(first) / sampleRate;
    d.analysedSeconds = double(frames - first) / sampleRate;
    const auto minimum = static_cast<std::size_t>(minimumMs * sampleRate / 1000.0);
    std::size_t run = 0;
    auto endRun = [&] {
        if (run >= minimum && run > 0) {
            ++d.count;
            const double ms = run * 1000.0 / sampleRate;
            d.silentMs += ms;
            d.longestMs = std::max(d.longestMs, ms);
        }
        run = 0;
    };
    for (std::size_t i = first; i < frames; ++i) {
        if (stereo[2 * i] == 0 && stereo[2 * i + 1] == 0)
            ++run;
        else
            endRun();
    }
    endRun();
    return d;
}

Process::Process(const std::vector<std::string>& arguments, const fs::path& folder,
                 const std::vector<std::string>& environment, const fs::path& output)
{
    pid = spawn(arguments, folder, environment, -1, output, failure);
}

Process::~Process() { stop(); }

bool Process::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

int Process::stop(double seconds)
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    if (r == 0) {
        kill(pid, SIGKILL);
        r = waitpid(pid, &status, 0);
    }
    pid = -1;
    if (r < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string commandOutput(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::string error;
    const pid_t pid = spawn(arguments, {}, environment, fds[1], {}, error, true);
    close(fds[1]);
    std::string out;
    char chunk[4096];
    ssize_t n;
    while (pid > 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

SoundServer::SoundServer() : folder(freshFolder("live_sound_"))
{
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(folder / "home");
    environment = {"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + (folder / "home").string(),
                   "PULSE_SERVER=unix:" + (runtime / "pulse" / "native").string()};

    const fs::path script = folder / "null.pa";
    std::ofstream(script) << "load-module module-native-protocol-unix\n"
                          << "load-module module-null-sink sink_name=" << sinkName << " rate=" << sampleRate
                          << " channels=2\n"
                          << "set-default-sink " << sinkName << "\n";
    daemon = std::make_unique<Process>(std::vector<std::string>{"pulseaudio", "--daemonize=no", "--use-pid-file=no",
                                                                "-n", "-F", script.string(), "--exit-idle-time=-1",
                                                                "--log-target=file:" + (folder / "pulse.log").string()},
                                       folder, environment);
    if (!daemon->started()) {
        failure = daemon->error() + " (install pulseaudio)";
        return;
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (commandOutput({"pactl", "info"}, environment).empty()) {
        if (!daemon->running() || std::chrono::steady_clock::now() > until) {
            failure = "the sound server did not start (see " + (folder / "pulse.log").string() +
                      "; pactl comes with pulseaudio-utils)";
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
}

SoundServer::~SoundServer()
{
    if (daemon)
        daemon->stop();
    std::error_code ec;
    if (ok())
        fs::remove_all(folder, ec);
}

double SoundServer::streamLatencyMs() const
{
    std::istringstream in(commandOutput({"pactl", "list", "sink-inputs"}, environment));
    double total = -1;
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"Buffer Latency:", "Sink Latency:"}) {
            const std::size_t at = line.find(key);
            if (at == std::string::npos)
                continue;
            total = std::max(total, 0.0) + std::atof(line.c_str() + at + std::strlen(key)) / 1000.0;
        }
    }
    return total;
}

BusyCores::BusyCores(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            children.push_back(pid);
    }
}

BusyCores::~BusyCores()
{
    for (const pid_t pid : children)
        kill(pid, SIGKILL);
    for (const pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

ShowResult playShow(const SoundServer& server, const ShowRun& run)
{
    ShowResult result;
    const fs::path folder = freshFolder("live_show_");
    const fs::path recording = folder / "monitor.raw";
    const BusyCores busy(run.busyCores);

    std::vector<std::string> demoEnvironment = server.clientEnvironment();
    demoEnvironment.push_back("SDL_AUDIODRIVER=pulseaudio");
    Process recorder({"parec", "-d", std::string(SoundServer::sinkName) + ".monitor", "--raw", "--format=s16le",
                      "--rate=" + std::to_string(sampleRate), "--channels=2", recording.string()},
                     folder, server.clientEnvironment());
    Process demo(run.arguments, run.dataFolder, demoEnvironment, "/dev/null");   // not the mesh loader's lines
    if (!recorder.started() || !demo.started()) {
        result.error = !recorder.started() ? recorder.error() : demo.error();
        return result;
    }

    // Wait for the show to sound, then record the span asked for.
    const auto startBy = std::chrono::steady_clock::now() + 30s;
    while (!hasSound(recording)) {
        if (!demo.running() || std::chrono::steady_clock::now() > startBy) {
            result.error = demo.running() ? "the show made no sound within 30 s" : "the demo ended before it sounded";
            return result;
        }
        std::this_thread::sleep_for(100ms);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(run.seconds));
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(1s, end - std::chrono::steady_clock::now()));
        if (const double latency = server.streamLatencyMs(); latency >= 0)
            result.latencyMs.push_back(latency);
        if (!demo.running()) {
            result.error = "the demo ended while it was recorded";
            break;
        }
    }
    recorder.stop();
    result.exitCode = demo.stop();
    result.dropouts = findDropouts(readSamples(recording));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

Dropouts offlineDropouts(const fs::path& module, double seconds)
{
    Player player;
    loadToPlayOnce(player, module.c_str());
    player.startOffline();
    std::vector<std::int16_t> samples;
    while (samples.size() < static_cast<std::size_t>(seconds * sampleRate) * 2 && !player.module()->isFinished())
        if (player.renderTick(samples) == 0)
            break;
    return findDropouts(samples);
}

}   // namespace live
