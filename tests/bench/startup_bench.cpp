// Process start to the first drawn frame of the first screen (the recovery screen when no backend
// answers, the application frame when one does), and the peak resident memory at that moment.
// Runs the built `trevando` (bin/ of the same build) with QT_QPA_PLATFORM=offscreen and, when a
// display is set (for instance under xvfb-run), with the X11 platform.
// Targets: under 400 ms and under 120 MB on a release build.
#include "build_settings.h"

#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Sample {
    bool drawn = false;
    double seconds = 0;
    long peakKb = 0;
    std::string screen;
};

std::string hostProgram() {
    if (const char* program = std::getenv("TREVANDO_HOST_PROGRAM"))
        return program;
    // <build>/tests/bench/startup_bench → <build>/bin/trevando
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "../../bin/trevando").lexically_normal().string();
}

long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Starts the program, waits for its first-frame line on standard error, measures, then ends it.
Sample launch(const std::string& program, const char* platform) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        setenv("QT_QPA_PLATFORM", platform, 1);
        setenv("TREVANDO_STARTUP_TIMING", "1", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);

    Sample sample;
    std::string buffer;
    const std::string marker = "trevando_startup_timing:";
    pollfd readable{pipeEnds[0], POLLIN, 0};
    while (!sample.drawn && poll(&readable, 1, 30000) > 0) {
        char chunk[4096];
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffer.append(chunk, size_t(got));
        const size_t at = buffer.find(marker);
        const size_t end = at == std::string::npos ? at : buffer.find('\n', at);
        if (end != std::string::npos) {
            sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            sample.peakKb = peakResidentKb(pid);
            sample.screen = buffer.substr(at + marker.size(), end - at - marker.size());
            sample.drawn = true;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pipeEnds[0]);
    return sample;
}

void startupToFirstFrame(benchmark::State& state, const char* platform) {
    const QUrl backend(QString::fromUtf8(TREVANDO_BACKEND_URL));
    if (backend.host() != u"127.0.0.1" && backend.host() != u"localhost") {
        state.SkipWithError("configure the build with a local TREVANDO_BACKEND_URL (the local preset)");
        return;
    }
    if (std::string(platform) == "xcb" && !std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the X11 figure");
        return;
    }
    const std::string program = hostProgram();
    long peakKb = 0;
    std::string screen;
    for (auto _ : state) {
        const Sample sample = launch(program, platform);
        if (!sample.drawn) {
            state.SkipWithError(("no first frame from " + program).c_str());
            return;
        }
        state.SetIterationTime(sample.seconds);
        peakKb = std::max(peakKb, sample.peakKb);
        screen = sample.screen;
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
    state.SetLabel(screen);
}

} // namespace

BENCHMARK_CAPTURE(startupToFirstFrame, offscreen, "offscreen")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startupToFirstFrame, xcb, "xcb")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
