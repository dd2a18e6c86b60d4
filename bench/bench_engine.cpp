// One frame of a scene with 1,000 objects, 200 running routines and 200 colliders (movers falling
// onto a floor and resting), headless.
#include <benchmark/benchmark.h>

#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

using namespace platform;

namespace {

class Spinner : public Component {
  public:
    // Scaled by deltaTime, so the turn is 90 units per second whatever the frame length.
    void Update() override { gameObject()->rect.localRotation += 90 * Time().deltaTime; }
};

class Faller : public Component {
  public:
    // Move is given this frame's step, not a speed. The component is used without a null check, so
    // the object needs its Rigidbody2D before the first Update.
    void Update() override { GetComponent<Rigidbody2D>()->Move({0, -4 * Time().deltaTime}); }
};

class Ticker : public Component {};

// Endless by design. It writes through a reference, so the counter must outlive the frames that
// resume it.
Routine Tick(int& counter) {
    while (true) {
        ++counter;
        co_await Seconds(0.05);
        co_await NextFrame();
    }
}

void BM_Frame(benchmark::State& state) {
    SetLogQuiet(true);
    Engine engine;
    HeadlessBackend backend(engine);
    GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    int counter = 0;
    // 1,000 objects: 600 images in groups, 200 colliders, 200 routine hosts.
    for (int g = 0; g < 60; ++g) {
        // Each group and its 9 images make 10 objects, so 60 groups give the 600: 540 images, 60
        // of them spinning.
        GameObject* group = engine.CreateObject("Group", canvas);
        for (int i = 0; i < 9; ++i) {
            GameObject* o = engine.CreateObject("Image", group);
            o->AddComponent<Image>();
            if (i == 0) o->AddComponent<Spinner>();
        }
    }
    GameObject* floor = engine.CreateObject("Floor", canvas);
    floor->rect.anchoredPosition = {0, -300};
    floor->rect.sizeDelta = {2000, 10};
    // With no Rigidbody2D or Faller the floor stays put; it is the 200th collider beside the 199
    // pieces.
    floor->AddComponent<BoxCollider2D>();
    for (int i = 0; i < 199; ++i) {
        GameObject* p = engine.CreateObject("Piece", canvas);
        // Rows of 20, with i / 20 a whole-number division: i = 45 is column 5, row 2, so x = -90,
        // y = -140.
        p->rect.anchoredPosition = {-180.0f + (i % 20) * 18.0f, -200.0f + (i / 20) * 30.0f};
        p->rect.sizeDelta = {16, 16};
        p->AddComponent<BoxCollider2D>();
        p->AddComponent<Rigidbody2D>();
        p->AddComponent<Faller>();
    }
    for (int i = 0; i < 200; ++i) {
        auto* t = engine.CreateObject("Routine", canvas)->AddComponent<Ticker>();
        t->StartRoutine(Tick(counter));
    }
    for (int i = 0; i < 60; ++i) backend.Frame();  // let the movers settle into a busy steady state
    for (auto _ : state) {
        backend.Frame();
        // Built inside the timed loop, so the figure includes the draw list.
        DrawList list = BuildDrawList(engine);
        benchmark::DoNotOptimize(list.data());
    }
    // A fixed figure, not a count; change it together with the loops above.
    state.counters["objects"] = 1000;
    SetLogQuiet(false);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
