// Start-up and memory of the real program, in a window: `game` is started as a player starts it
// (its own server, a fresh data directory) and quits after its first drawn frame. first_frame_ms is
// the time from the process's start to its first present, as the game logs it (in steps of the
// system's clock tick, 10 ms); median_ms, the wall time to the process's exit, is an upper bound. The peak
// resident memory of a whole play in the window (about 4,300 frames, run at the display's pace: over a
// minute) is the process's own high-water mark. The processor time of a busy play in the window (the
// recorded play of tests/fixtures/replays/busy_play.txt, 3,000 steps: 50 s) is given as a share of
// one core over its wall time (cpu_percent; the goal is under 15), with the window's own figures
// from its log (frames drawn, milliseconds drawing and presenting a frame).
//
//   Xvfb :99 -noreset &   DISPLAY=:99 build/bench/bench_startup
//
// Without DISPLAY the window goes to SDL's offscreen video driver. The game binary is looked up
// next to the benchmark's folder (build/game), or in GAME_BINARY.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/harness.h"

extern char** environ;

namespace {

std::string GameBinary() {
    if (const char* g = std::getenv("GAME_BINARY"); g != nullptr && *g != '\0') return g;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "game").string();
}

struct RunResult {
    bool ok = false;
    double ms = 0;
    double cpuSeconds = 0;  // user and system time of the process
    std::string log;
    double firstFrameMs = -1;  // as the game logs it: from the process's start to its first present
    double maxRssMb = 0;
};

RunResult RunGame(std::vector<std::string> args) {
    test::TempDir data;
    std::vector<std::string> argv{GameBinary(), "--data-dir", data.path()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr)
        env.emplace_back("SDL_VIDEODRIVER=offscreen");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) env.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult r;
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    r.cpuSeconds = sec(usage.ru_utime) + sec(usage.ru_stime);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (auto log = platform::ReadWholeFile(data.path() + "/game.log")) {
        r.log = *log;
        const std::string mark = "First frame on the screen ";
        if (size_t at = log->find(mark); at != std::string::npos)
            r.firstFrameMs = std::strtod(log->c_str() + at + mark.size(), nullptr);
    }
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Start to exit after the first drawn frame: the logo (the program's own start) and a play.
void BM_StartToFirstFrame(benchmark::State& state, std::vector<std::string> args) {
    std::vector<double> ms, rss, first;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            RunResult r = RunGame(args);
            if (!r.ok) {
                state.SkipWithError(("the game did not run: " + GameBinary()).c_str());
                return;
            }
            ms.push_back(r.ms);
            rss.push_back(r.maxRssMb);
            if (r.firstFrameMs >= 0) first.push_back(r.firstFrameMs);
        }
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["first_frame_ms"] = Median(first);
    state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["rss_mb"] = Median(rss);
}
BENCHMARK_CAPTURE(BM_StartToFirstFrame, logo, std::vector<std::string>{"--frames", "1"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, play, std::vector<std::string>{"--scene", "puzzle", "--frames", "1"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The peak resident memory of a whole play in the window, from the puzzle scene to the result.
void BM_WholePlayMemory(benchmark::State& state) {
    RunResult r;
    for (auto _ : state) r = RunGame({"--scene", "puzzle", "--frames", "4400"});
    if (!r.ok) {
        state.SkipWithError(("the game did not run: " + GameBinary()).c_str());
        return;
    }
    state.counters["max_rss_mb"] = r.maxRssMb;
}
BENCHMARK(BM_WholePlayMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The processor time of a busy play in the window: the recorded play of the busy-play bot, its
// 3,000 steps at the display's pace.
void BM_BusyPlayCpu(benchmark::State& state) {
    RunResult r;
    const std::string replay = std::string(GAME_TEST_FIXTURES) + "/replays/busy_play.txt";
    for (auto _ : state)
        r = RunGame({"--scene", "puzzle", "--seed", "12", "--frames", "3000", "--replay", replay});
    if (!r.ok) {
        state.SkipWithError(("the game did not run: " + GameBinary()).c_str());
        return;
    }
    state.counters["cpu_percent"] = 100.0 * r.cpuSeconds / (r.ms / 1000.0);
    state.counters["cpu_s"] = r.cpuSeconds;
    state.counters["wall_s"] = r.ms / 1000.0;
    // "Window: N steps and M frames drawn in S s; D ms drawing and P ms presenting a frame"
    long long steps = 0, drawn = 0;
    double seconds = 0, drawMs = 0, presentMs = 0;
    if (size_t at = r.log.find("Window: ");
        at != std::string::npos &&
        std::sscanf(r.log.c_str() + at,
                    "Window: %lld steps and %lld frames drawn in %lf s; %lf ms drawing and %lf ms presenting",
                    &steps, &drawn, &seconds, &drawMs, &presentMs) == 5) {
        state.counters["frames_drawn"] = static_cast<double>(drawn);
        state.counters["draws_per_step"] =
            steps > 0 ? static_cast<double>(drawn) / static_cast<double>(steps) : 0;
        state.counters["draw_ms"] = drawMs;
        state.counters["present_ms"] = presentMs;
    }
}
BENCHMARK(BM_BusyPlayCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
