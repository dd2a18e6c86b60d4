// A busy 60-second play, frame by frame: a bot traces the longest chain it can find every four
// frames (one piece a frame, as a quick finger does) and taps every bomb, on a new player's data
// directory. The play is entered as a player enters it: from a screen before it, through the scene
// change (its cover wipes over, the play is built under it, the cover wipes away). Each frame is
// timed twice: the simulation (one engine step) and the drawing (the offscreen software renderer at
// 540 x 960). The counters give the median, the 99th percentile and the worst frame of the play,
// also as a share of the 60 Hz budget of 16.67 ms, and the worst frames under the cover and of the
// result screen, which runs for five seconds after the play (its build, its appearing animation,
// the heroine's reaction).
//
//   build/bench/bench_play                                  # simulation and drawing
//   build/bench/bench_play --benchmark_filter=BM_BusyPlay/draw:0   # simulation only
//   build/bench/bench_play --benchmark_filter=draw:0 --record=play.txt  # also write the bot's
//                                                   # play as a replay file (and its dump)
//   build/bench/bench_play --benchmark_filter=draw:0 --seed=5 --record=play.txt  # the bot on another
//                                                   # seed (default 12, the recorded play's)
//   BENCH_PLAY_WORST=1 build/bench/bench_play --benchmark_filter=draw:1   # also the slowest
//                                                   # frames, with the art each made
//   BENCH_PLAY_SHOTS=DIR build/bench/bench_play --benchmark_filter=draw:1  # also PNGs of frames
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "flow/scene_change_manager.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/ui.h"
#include "platform/write_behind.h"
#include "puzzle/puzzle_chain.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/replay.h"
#include "support/harness.h"
#include "ui/ui_factory.h"

using namespace platform;

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;
std::string g_recordPath;  // --record=FILE: the bot's play as a replay file
uint64_t g_seed = 12;      // --seed=N: the random source's seed (the recorded play's is 12)

struct Piece {
    GameObject* object;
    Vec2 local;
    std::string motif, colour;
};

bool Accepts(const Piece& from, const Piece& to) {
    if (to.object->name == "Blocker(Clone)" || to.object->name == "Bom(Clone)") return false;
    const std::string& n = to.object->name;
    return from.motif == "Wildcard" || n == "Wildcard_Free(Clone)" ||
           n.find(from.motif) != std::string::npos || n.find(from.colour) != std::string::npos;
}

// The longest chain over resting pieces (a depth-first search with a budget of visits).
class ChainFinder {
  public:
    std::vector<GameObject*> Find(GameObject* board) {
        pieces_.clear();
        for (const auto& c : board->children()) {
            if (c->destroyRequested() || !c->activeSelf() || c->tag != "puzzle") continue;
            if (c->name == "Blocker(Clone)" || c->name == "Bom(Clone)") continue;
            auto [m, col] = PuzzleChain::NameParts(c->name);
            pieces_.push_back({c.get(), c->localPosition(), m, col});
        }
        const size_t n = pieces_.size();
        next_.assign(n, {});
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                if (a == b) continue;
                Vec2 d = pieces_[b].local - pieces_[a].local;
                if (std::fabs(d.x) < 40.5f && std::fabs(d.y) < 40.5f && Accepts(pieces_[a], pieces_[b]))
                    next_[a].push_back(b);
            }
        best_.clear();
        visits_ = 0;
        used_.assign(n, false);
        for (size_t s = 0; s < n && visits_ < kBudget; ++s) {
            path_.assign(1, s);
            used_[s] = true;
            Walk(s);
            used_[s] = false;
        }
        std::vector<GameObject*> out;
        for (size_t i : best_) out.push_back(pieces_[i].object);
        return out;
    }

  private:
    static constexpr int kBudget = 4000;
    void Walk(size_t at) {
        if (path_.size() > best_.size()) best_ = path_;
        for (size_t b : next_[at]) {
            if (used_[b] || ++visits_ > kBudget) continue;
            used_[b] = true;
            path_.push_back(b);
            Walk(b);
            path_.pop_back();
            used_[b] = false;
        }
    }
    std::vector<Piece> pieces_;
    std::vector<std::vector<size_t>> next_;
    std::vector<size_t> path_, best_;
    std::vector<bool> used_;
    int visits_ = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k =
        std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())) - 1));
    return v[k];
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_BusyPlay(benchmark::State& state) {
    const bool draw = state.range(0) != 0;
    std::vector<double> sim, drawn;
    std::vector<int64_t> made;  // pictures rasterised and texts rendered by each drawn frame
    std::vector<std::vector<std::string>> journals;  // and which, with BENCH_PLAY_WORST
    const bool worst = std::getenv("BENCH_PLAY_WORST") != nullptr;
    const char* shots = std::getenv("BENCH_PLAY_SHOTS");
    size_t playFrames = 0;    // frames up to the one in which the result screen takes over
    int64_t shownFrame = -1;  // the first frame with the play in sight (the cover lifting)
    size_t changeFrame = 0;   // the first frame of the scene change
    int64_t chains = 0, bombs = 0, frames = 0, pieces = 0;
    int32_t score = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // BENCH_PLAY_SIZE=WxH: another screen than 540 x 960 (a tall phone's 540 x 1170, say).
        int width = 540, height = 960;
        if (const char* size = std::getenv("BENCH_PLAY_SIZE")) std::sscanf(size, "%dx%d", &width, &height);
        test::Harness h(test::Harness::Options{true, g_seed, width, height});
        OffscreenRenderer renderer(width, height);
        std::vector<std::string> journal;
        if (worst) renderer.drawer().sprites().journal = renderer.drawer().text().journal = &journal;
        // The screen the play is entered from (as from the home screen): its background and a title.
        h.engine().RegisterScene("Lobby", [](platform::Scene&) {
            GameObject* canvas = ui::MakeCanvas("LobbyCanvas", 0);
            ui::MakeImage("Background", canvas, "Art/Backgrounds/Home", Color::White(), ui::Stretch());
            ui::MakeText("Title", canvas, "ホーム", 24, Color::White(), ui::Centered({0, 200}, {200, 40}));
        });
        h.BootGame("Lobby");
        for (int i = 0; i < 30; ++i) {
            h.backend().Frame();
            renderer.Render(h.engine());
        }
        auto* change = h.Find("Manager")->GetComponent<SceneChangeManager>();
        change->feedOutChange = Const::SCENE_CHANGE::RADIAL360;  // as the home screen starts a play
        change->feedInChange = Const::SCENE_CHANGE::RADIAL360;
        change->ChangeScene("puzzle");
        // The cover is whole: the play is being built and made ready under it.
        auto covered = [change] {
            const platform::Image* s = change->screen.get();
            if (s == nullptr || !s->gameObject()->activeInHierarchy()) return false;
            return s->type == platform::ImageType::Filled ? s->fillAmount >= 1 : s->color.a >= 1;
        };
        bool coverSeen = false;
        std::chrono::steady_clock::time_point frameStart{};
        PuzzleManager* pm = PuzzleManager::Current();
        ChainFinder finder;
        std::vector<Ref<GameObject>> chain;  // pieces may go while it is traced
        size_t traced = 0;
        PuzzleReplay::Session replay;
        using K = PuzzleReplay::Kind;
        bool bombDown = false;
        std::vector<Ref<GameObject>> tapped;  // each bomb once
        state.ResumeTiming();
        // Until the result screen takes over (the finish banner's wait included), then five seconds
        // of the result screen.
        bool started = false;  // the flags of an earlier play mean nothing until this one starts
        int64_t resultFrames = -1;
        while (resultFrames < 300) {
            // NOTE: no play until the puzzle scene is built (its first frames).
            pm = PuzzleManager::Current();
            const bool startFlag = pm != nullptr && pm->startFlag,
                       finishFlag = pm != nullptr && pm->finishFlag;
            if (resultFrames >= 0) {
                ++resultFrames;
            } else if (started && finishFlag && !startFlag) {
                resultFrames = 0;
                playFrames = sim.size();
            }
            started = started || startFlag;
            Engine& e = h.engine();
            const int64_t frame = e.time().frameCount;
            GameObject* board = pm != nullptr ? pm->puzzleBoard.get() : nullptr;
            const bool live = startFlag && !finishFlag && board != nullptr;
            if (bombDown) {
                replay.Pointer(e, K::Up, {0, -1e5f});
                bombDown = false;
            } else if (!chain.empty()) {
                if (traced < chain.size()) {
                    GameObject* o = chain[traced].get();
                    if (o == nullptr || o->destroyRequested())
                        traced = chain.size();
                    else
                        replay.Pointer(e, K::Move, o->position());
                    ++traced;
                } else {
                    replay.Pointer(e, K::Up,
                                   !chain.back() || chain.back()->destroyRequested()
                                       ? Vec2{0, -1e5f}
                                       : chain.back()->position());
                    chain.clear();
                    ++chains;
                }
            } else if (live && frame % 4 == 0) {
                GameObject* bomb = nullptr;
                for (const auto& c : board->children())
                    if (!c->destroyRequested() && c->name == "Bom(Clone)" && c->tag != "fall" &&
                        std::none_of(tapped.begin(), tapped.end(),
                                     [&](const Ref<GameObject>& t) { return t == c.get(); }))
                        bomb = c.get();
                if (bomb != nullptr) {
                    tapped.push_back(bomb);
                    replay.Pointer(e, K::Down, bomb->position());
                    bombDown = true;
                    ++bombs;
                } else {
                    chain.clear();
                    for (GameObject* o : finder.Find(board)) chain.emplace_back(o);
                    if (chain.size() < 2) {
                        chain.clear();
                    } else {
                        replay.Pointer(e, K::Down, chain[0]->position());
                        traced = 1;
                    }
                }
            }
            // NOTE: the game steps at 60 Hz and sleeps between its frames, while the sprites'
            // workers make what was asked for ahead: the bench leaves them the same time.
            if (frameStart != std::chrono::steady_clock::time_point{})
                renderer.drawer().WaitForWorkers(frameStart + std::chrono::microseconds(16667));
            auto t0 = std::chrono::steady_clock::now();
            frameStart = t0;
            h.backend().Frame();
            auto t1 = std::chrono::steady_clock::now();
            sim.push_back(Ms(t1 - t0));
            if (shownFrame < 0 && PuzzleManager::Current() != nullptr && coverSeen && !covered())
                shownFrame = static_cast<int64_t>(sim.size()) - 1;
            coverSeen = coverSeen || covered();
            replay.AfterFrame(e);
            if (draw) {
                const int64_t artBefore =
                    renderer.drawer().sprites().rasterCount() + renderer.drawer().text().renderCount();
                renderer.Render(e);
                made.push_back(renderer.drawer().sprites().rasterCount() +
                               renderer.drawer().text().renderCount() - artBefore);
                journals.push_back(std::move(journal));
                journal.clear();
                // BENCH_PLAY_SHOTS=DIR: the pictures of some frames, to compare a change that should
                // leave every frame as it was (the cover's frames, the first ones of the play, every
                // 97th, and the finish and the result screen).
                const size_t n = drawn.size() - 1;
                if (shots != nullptr && (n < 60 || n % 97 == 0 || (resultFrames >= 0 && resultFrames < 40) ||
                                         (finishFlag && n % 7 == 0)))
                    renderer.SavePng(std::string(shots) + "/frame" + std::to_string(n) + ".png");
                drawn.push_back(Ms(std::chrono::steady_clock::now() - t1));
            }
            ++frames;
            if (frames > 20000) break;
        }
        if (playFrames == 0) playFrames = sim.size();
        score = PuzzleManager::Current() != nullptr ? PuzzleManager::Current()->score : 0;
        if (!g_recordPath.empty()) {
            std::ofstream(g_recordPath) << "# the busy-play bot of bench_play, seed " << g_seed << "\n"
                                        << PuzzleReplay::Format(replay.recorded());
            std::ofstream(g_recordPath + ".dump.json") << PuzzleReplay::Dump().dump(1) << "\n";
        }
        if (pm != nullptr && pm->puzzleBoard) pieces = pm->puzzleBoard->childCount();
    }
    const double runs = static_cast<double>(state.iterations());
    const size_t shown = static_cast<size_t>(std::max<int64_t>(0, shownFrame));
    playFrames = std::max(playFrames, shown + 1);
    auto& c = state.counters;
    c["chains"] = static_cast<double>(chains) / runs;
    c["bombs"] = static_cast<double>(bombs) / runs;
    c["frames"] = static_cast<double>(playFrames - shown);
    c["cover_frames"] = static_cast<double>(shown - changeFrame);
    c["result_frames"] = static_cast<double>(sim.size() - playFrames);
    c["score"] = score;
    c["board"] = static_cast<double>(pieces);
    auto maxOf = [](const std::vector<double>& v, size_t from, size_t to) {
        to = std::min(to, v.size());
        return from < to
                   ? *std::max_element(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to))
                   : 0.0;
    };
    auto part = [](const std::vector<double>& v, size_t from, size_t to) {
        to = std::min(to, v.size());
        return from < to ? std::vector<double>(v.begin() + static_cast<long>(from),
                                               v.begin() + static_cast<long>(to))
                         : std::vector<double>{};
    };
    // The median and the 99th percentile are the play's: from its first frame in sight (the cover
    // lifting) to the result screen's. The worst frames: of everything (the screen before, the
    // change, the play, the result screen), under the cover, of the play, of the result screen
    // (from the frame that builds it on).
    const std::vector<double> playSim = part(sim, shown, playFrames);
    c["sim_p50_us"] = Percentile(playSim, 0.50) * 1000;
    c["sim_p99_us"] = Percentile(playSim, 0.99) * 1000;
    c["sim_max_us"] = Percentile(sim, 1.0) * 1000;
    c["sim_max_frame"] = static_cast<double>(std::max_element(sim.begin(), sim.end()) - sim.begin());
    c["sim_max_cover_us"] = maxOf(sim, changeFrame, shown) * 1000;
    c["sim_max_play_us"] = maxOf(sim, shown, playFrames - 1) * 1000;
    c["sim_max_result_us"] = maxOf(sim, playFrames - 1, sim.size()) * 1000;
    if (worst) {
        std::fprintf(stderr,
                     "frames %zu to %zu: the change (under the cover from frame %zu); %zu to %zu: the play; "
                     "%zu on: the result screen\n",
                     changeFrame, shown - 1, changeFrame, shown, playFrames - 2, playFrames - 1);
        std::vector<size_t> order(sim.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sim[a] > sim[b]; });
        for (size_t i = 0; i < std::min<size_t>(12, order.size()); ++i)
            std::fprintf(stderr, "frame %zu: %.3f ms\n", order[i], sim[order[i]]);
        order.resize(drawn.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return drawn[a] > drawn[b]; });
        for (size_t i = 0; i < std::min<size_t>(12, order.size()); ++i) {
            std::fprintf(stderr, "drawn frame %zu: %.3f ms, %lld pictures and texts made\n", order[i],
                         drawn[order[i]], static_cast<long long>(made[order[i]]));
            for (const std::string& what : journals[order[i]]) std::fprintf(stderr, "    %s\n", what.c_str());
        }
    }
    c["sim_p50_budget"] = Percentile(playSim, 0.50) / kBudgetMs;
    c["sim_p99_budget"] = Percentile(playSim, 0.99) / kBudgetMs;
    if (draw) {
        const std::vector<double> playDrawn = part(drawn, shown, playFrames);
        c["draw_p50_ms"] = Percentile(playDrawn, 0.50);
        c["draw_p99_ms"] = Percentile(playDrawn, 0.99);
        c["draw_max_ms"] = Percentile(drawn, 1.0);
        c["draw_max_cover_ms"] = maxOf(drawn, changeFrame, shown);
        c["draw_max_play_ms"] = maxOf(drawn, shown, playFrames - 1);
        c["draw_max_result_ms"] = maxOf(drawn, playFrames - 1, drawn.size());
        c["draw_p50_budget"] = Percentile(playDrawn, 0.50) / kBudgetMs;
        c["draw_p99_budget"] = Percentile(playDrawn, 0.99) / kBudgetMs;
    }
}
BENCHMARK(BM_BusyPlay)->Arg(1)->Arg(0)->ArgNames({"draw"})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    SetLogQuiet(true);
    BackgroundWritesScope writes;  // as the game writes its record and settings
    for (int i = 1; i < argc;) {
        const std::string a = argv[i];
        if (a.rfind("--record=", 0) == 0)
            g_recordPath = a.substr(9);
        else if (a.rfind("--seed=", 0) == 0)
            g_seed = std::strtoull(a.c_str() + 7, nullptr, 10);
        else {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
