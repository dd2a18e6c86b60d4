// The puzzle play, headless, in two synthetic loads (the frame-by-frame figures of a real busy
// play, with its percentiles and the drawing, are in bench_play):
// - BM_BusyFrame: the mean simulated frame of a staged board: every 14 frames columns 4 and 5
//   (10 pieces) are cleared and refilled and columns 1 to 3 lifted to fall again, while a finger
//   slides up and down column 0 every frame; blockers are off. About one refill per 14 frames,
//   where the busy bot of bench_play clears a chain about every 20 frames, and no effects,
//   scoring, bombs or happenings run.
// - BM_WholePlay: a whole 60-second play from the scene's start to the result screen (about 3,900
//   frames) with a two-piece chain every second (about 55 chains; the busy bot makes about 190
//   longer ones and taps the bombs), so it is a light play: use it for the cost of a calm play.
#include <benchmark/benchmark.h>

#include <cmath>

#include "flow/play_session.h"
#include "platform/log.h"
#include "puzzle/puzzle_const.h"
#include "puzzle/puzzle_drag.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_vanishing.h"
#include "support/harness.h"

using namespace platform;

namespace {

// Finds the live piece resting in column c, row r, or null. Row 0 sits half a collider above the
// floor and each further row one collider higher. The x must equal ColumnX(c) exactly while y may
// be off by less than 1, so a piece that is still dropping or was pushed sideways is not found.
GameObject* At(PuzzleManager* pm, int c, int r) {
    const float y =
        PuzzleConst::FLOOR_TOP + PuzzleConst::PIECE_COLLIDER / 2 + r * PuzzleConst::PIECE_COLLIDER;
    for (const auto& o : pm->puzzleBoard->children())
        if (!o->destroyRequested() && o->localPosition().x == PuzzleConst::ColumnX(c) &&
            std::fabs(o->localPosition().y - y) < 1)
            return o.get();
    return nullptr;
}

// The board is at rest when no refill is running and no live child still carries the "fall" tag.
bool Settled(PuzzleManager* pm) {
    if (pm->isCreatePiece) return false;
    for (const auto& c : pm->puzzleBoard->children())
        if (!c->destroyRequested() && c->tag == "fall") return false;
    return true;
}

// Two resting neighbours that may chain (same motif or colour), or nothing.
std::pair<GameObject*, GameObject*> FindPair(PuzzleManager* pm) {
    for (const auto& p : pm->puzzleBoard->children())
        for (const auto& q : pm->puzzleBoard->children()) {
            if (p == q || p->tag != "puzzle" || q->tag != "puzzle") continue;
            // Neighbours are judged by the distance between centres, at most 37 across and 36 up
            // or down, which lets in diagonal ones too.
            Vec2 d = q->localPosition() - p->localPosition();
            if (std::fabs(d.x) > 37 || std::fabs(d.y) > 36) continue;
            auto u = p->name.find('_'), w = q->name.find('_');
            if (u == std::string::npos || w == std::string::npos) continue;
            // The name is split at its first underscore: "Flower_Blue" and "Heart_Blue" match on
            // "_Blue", "Flower_Blue" and "Flower_Red" on "Flower".
            if (p->name.substr(u) == q->name.substr(w) || p->name.substr(0, u) == q->name.substr(0, w))
                return {p.get(), q.get()};
        }
    return {nullptr, nullptr};
}

void BM_BusyFrame(benchmark::State& state) {
    test::Harness h(test::Harness::Options{true, 3, 540, 960});
    h.BootGame("puzzle");
    h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 300);
    PuzzleManager* pm = PuzzleManager::Current();
    PlaySession::Current().blokLess = true;  // no blockers: the board keeps its shape
    h.StepUntil([&] { return Settled(pm); }, 300);
    int64_t frames = 0, cycles = 0;
    bool up = false;
    for (auto _ : state) {
        if (frames % 14 == 0) {
            state.PauseTiming();
            h.engine().PointerUp({0, 0});
            h.Step();
            h.StepUntil([&] { return Settled(pm); }, 300);
            // Refill: columns 4 and 5 go and come back one piece per frame.
            int k = 1;
            for (int c = 4; c <= 5; ++c)
                for (int r = 0; r < 5; ++r)
                    if (GameObject* o = At(pm, c, r)) {
                        PuzzleManager::Current()->piecePoint[static_cast<size_t>(k++)] =
                            Vec3::From(o->localPosition());
                        Destroy(o);
                    }
            PuzzleManager::Current()->pieceChain = k - 1;
            pm->StartRoutine(pm->PuzzleGenerateRoutine());
            // Falling: columns 1 to 3 are lifted.
            for (int c = 1; c <= 3; ++c)
                for (int r = 4; r >= 0; --r)
                    if (GameObject* o = At(pm, c, r)) o->SetLocalPosition(o->localPosition() + Vec2{0, 160});
            // Tracing: a chain begins on column 0.
            if (GameObject* o = At(pm, 0, 0)) h.engine().PointerDown(o->position());
            ++cycles;
            state.ResumeTiming();
        } else {
            // The finger slides up and down column 0, so the drag handlers work every frame.
            GameObject* o = At(pm, 0, up ? 2 : 1);
            if (o != nullptr) h.engine().PointerMove(o->position() + Vec2{3, 0});
            up = !up;
        }
        h.backend().Frame();
        ++frames;
        if (PuzzleManager::Current()->finishFlag) {
            pm->nowSeconds = 60;
            PuzzleManager::Current()->finishFlag = false;
        }
    }
    state.counters["pieces"] = static_cast<double>(pm->puzzleBoard->childCount());
    state.counters["cycles"] = static_cast<double>(cycles);
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

void BM_WholePlay(benchmark::State& state) {
    int64_t chains = 0, frames = 0;
    int32_t score = 0;
    for (auto _ : state) {
        test::Harness h(test::Harness::Options{true, 9, 540, 960});
        h.BootGame("puzzle");
        h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 300);
        PuzzleManager* pm = PuzzleManager::Current();
        int64_t next = h.engine().time().frameCount;
        while (PuzzleManager::Current()->startFlag) {
            if (h.engine().time().frameCount >= next && !PuzzleManager::Current()->finishFlag) {
                next += 60;
                auto [a, b] = FindPair(pm);
                if (a != nullptr) {
                    h.Press(a->position());
                    h.MoveTo(Vec2::Lerp(a->position(), b->position(), 0.6f));
                    h.MoveTo(b->position());
                    h.Release(b->position());
                    ++chains;
                }
            }
            h.Step();
        }
        frames += h.engine().time().frameCount;
        score = PuzzleManager::Current()->score;
    }
    state.counters["chains/play"] = static_cast<double>(chains) / static_cast<double>(state.iterations());
    state.counters["frames/play"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["score"] = score;
}
BENCHMARK(BM_WholePlay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs, which is why this program has its own main instead of
    // BENCHMARK_MAIN.
    SetLogQuiet(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
