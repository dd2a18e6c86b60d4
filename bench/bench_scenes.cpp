// The frames of the start and of scene changes, headless: how long the slowest frame of each change
// takes, from the request to the end of the cover's fade-in (its unload, the new scene's build in
// steps under the cover, its first frames). A returning player with the game's own server goes from
// the start to the home screen, into a play and back home, into the prologue and home again; each
// frame is one engine step, timed, and the worst also as a share of the 60 Hz budget of 16.67 ms.
// Frames in which requests to the server are out wait for its answers between frames, as the
// headless game does; that wait is not counted.
//
//   build/bench/bench_scenes
//   BENCH_SCENES_FRAMES=1 build/bench/bench_scenes   # also every frame over 0.25 ms, per change
//
// worst_cpu_ms is the worst frame's processor time on the game's thread: the machine is shared, and a
// wall time far above it is the time other work took the processor away.
//
// "cold" is the first change to a scene in the process, "warm" the same change again. start_ms is
// the start path: StartGame builds the resident scene and the first content scene before the
// first frame (as `game` does before its first present); start_first_frame_ms is that first frame.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "flow/scene_change_manager.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "platform/log.h"
#include "platform/write_behind.h"
#include "record/save_data.h"
#include "server/game_server.h"
#include "support/harness.h"

using namespace platform;

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Change {
    std::string name;
    std::vector<double> frames;  // ms per frame, wall time
    std::vector<double> cpu;     // ms per frame, this thread's processor time
    bool reached = false;
};

// This thread's processor time: the frame's own work, without the time the machine's other work
// took the processor away (the machine is shared).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The server's answers are waited for between frames (as `game --headless` does).
void WaitForServer(test::Harness& h) {
    if (GameObject* m = h.Find("Manager"))
        if (auto* conn = m->GetComponent<ServerConnection>(); conn != nullptr && conn->client().Pending() > 0)
            conn->client().WaitForActivity(5);
}

// Frames until `done` holds (at most `limit`), each timed into `c`.
bool TimeFrames(test::Harness& h, const std::function<bool()>& done, Change& c, int limit = 1200) {
    for (int i = 0; i < limit; ++i) {
        WaitForServer(h);
        const double cpu0 = ThreadCpuMs();
        auto t0 = std::chrono::steady_clock::now();
        h.backend().Frame();
        c.frames.push_back(Ms(std::chrono::steady_clock::now() - t0));
        c.cpu.push_back(ThreadCpuMs() - cpu0);
        if (done()) return true;
    }
    return false;
}

SceneChangeManager* Changer(test::Harness& h) {
    GameObject* m = h.Find("Manager");
    return m != nullptr ? m->GetComponent<SceneChangeManager>() : nullptr;
}

// The scene is active, no change is under way and the cover lets taps through.
bool Settled(test::Harness& h, const std::string& scene) {
    Scene* active = h.engine().activeScene();
    SceneChangeManager* c = Changer(h);
    return active != nullptr && active->name == scene && c != nullptr && !c->changeFlag && !c->feedingFlag &&
           c->screen.get() != nullptr && !c->screen->raycastTarget && c->screen->color.a == 0;
}

Change ChangeTo(test::Harness& h, const std::string& scene, const std::string& label) {
    Change c{label, {}, {}, false};
    // A second to settle first (the home screen asks the server for its clock and figures).
    TimeFrames(
        h, [] { return false; }, c, 60);
    if (SceneChangeManager* m = Changer(h)) m->ChangeScene(scene);
    c.reached = TimeFrames(
        h, [&] { return Settled(h, scene); }, c);
    return c;
}

void Report(benchmark::State& state, const std::vector<Change>& changes) {
    double worst = 0, worstCpu = 0;
    for (const Change& c : changes) {
        if (!c.reached) {
            state.SkipWithError((c.name + ": the scene was not reached").c_str());
            return;
        }
        const double max = c.frames.empty() ? 0 : *std::max_element(c.frames.begin(), c.frames.end());
        const double maxCpu = c.cpu.empty() ? 0 : *std::max_element(c.cpu.begin(), c.cpu.end());
        worst = std::max(worst, max);
        worstCpu = std::max(worstCpu, maxCpu);
        state.counters[c.name + "_max_ms"] = max;
        if (std::getenv("BENCH_SCENES_FRAMES") != nullptr) {
            std::fprintf(stderr, "%s: %zu frames, worst %.3f ms (processor %.3f ms)\n", c.name.c_str(),
                         c.frames.size(), max, maxCpu);
            for (size_t i = 0; i < c.frames.size(); ++i)
                if (c.frames[i] > 0.25)
                    std::fprintf(stderr, "  frame %zu: %.3f ms (processor %.3f ms)\n", i, c.frames[i],
                                 c.cpu[i]);
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["worst_budget"] = worst / kBudgetMs;
}

// A start on `first` (as `game --scene first` starts; the logo goes on to the title), then home, a
// play, home again, a play again, the prologue, home.
void BM_SceneChanges(benchmark::State& state, std::string first) {
    std::vector<Change> changes;
    for (auto _ : state) {
        test::TempDir serverDir;
        server::GameServer server;
        server::ServerConfig config;
        config.dbPath = serverDir.path() + "/server.db";
        config.log = [](const std::string&) {};
        if (server.Start(config) <= 0) {
            state.SkipWithError("the game server did not start");
            return;
        }
        ServerConnection::SetServerUrl(server.BaseUrl());
        {
            test::Harness h(test::Harness::Options{true, 12, 540, 960});
            // A returning player whose day is set up: the home screen opens no welcome or grants.
            SaveData& d = SaveData::Instance();
            d.firstPlay = true;
            d.getPlamiumTicketTime = DateTime::MaxValue().ToBinaryText();
            d.getRankingItemTime = DateTime::MaxValue().ToBinaryText();
            d.dailyMission1 = {1, 0, 30, 0};
            d.dailyMission2 = {2, 0, 60, 0};
            d.dailyMission3 = {3, 0, 150, 0};
            d.Save();
            auto t0 = std::chrono::steady_clock::now();
            h.BootGame(first);
            state.counters["start_ms"] = Ms(std::chrono::steady_clock::now() - t0);
            Change start{"start_first_frame", {}, {}, true};
            TimeFrames(
                h, [] { return true; }, start, 1);
            changes.push_back(start);
            if (first == "Logo") {
                // The logo goes to the title by itself; the title's tap leads home.
                Change title{"title", {}, {}, false};
                title.reached = TimeFrames(
                    h, [&] { return Settled(h, "Title"); }, title);
                changes.push_back(title);
            }
            changes.push_back(ChangeTo(h, "CharacterSelect", "home_cold"));
            changes.push_back(ChangeTo(h, "puzzle", "play_cold"));
            changes.push_back(ChangeTo(h, "CharacterSelect", "home_warm"));
            changes.push_back(ChangeTo(h, "puzzle", "play_warm"));
            changes.push_back(ChangeTo(h, "Adventure", "story_cold"));
            changes.push_back(ChangeTo(h, "CharacterSelect", "home_again"));
        }
        ServerConnection::SetServerUrl("");
    }
    Report(state, changes);
}
BENCHMARK_CAPTURE(BM_SceneChanges, logo, std::string("Logo"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChanges, puzzle, std::string("puzzle"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    SetLogQuiet(true);
    BackgroundWritesScope writes;  // as the game writes its record and settings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
