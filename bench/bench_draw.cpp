// The cost of drawing one frame: the Gallery with 500 more images (pieces, frames, plain
// rectangles; some rotated, tinted or filled) and 100 more text labels over it, drawn by the
// offscreen software renderer at 540 x 960; the same with ten labels changing every frame; and,
// when a display is at hand (DISPLAY set, e.g. Xvfb), in the window with its renderer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devtools/gallery_scene.h"
#include "platform/render.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "support/harness.h"
#include "ui/ui_factory.h"

using namespace platform;

namespace {

const char* const kSprites[] = {"Art/Puzzle/Flower_Blue", "Art/Puzzle/Heart_Red", "Art/Puzzle/Ribbon_Green",
                                "Art/Puzzle/Pencil_Blue", "Art/UI/ButtonPink",    ""};

// The Gallery with the extra load; returns the labels that may change.
std::vector<Text*> BuildLoad(test::Harness& h) {
    h.BootGame("Gallery");
    h.Step(2);
    h.Find("GalleryCanvas")->GetComponent<GalleryScene>()->sweepSeconds = 0;
    std::vector<Text*> labels;
    GameObject* canvas = ui::MakeCanvas("LoadCanvas", 10);
    for (int i = 0; i < 500; ++i) {
        float x = -170.0f + static_cast<float>((i * 37) % 340),
              y = -300.0f + static_cast<float>((i * 53) % 600);
        const char* sprite = kSprites[i % 6];
        GameObject* o =
            ui::MakeImage("Load", canvas, sprite, Color(1, 1, 1, 0.35f), ui::Centered({x, y}, {28, 28}));
        auto* im = o->GetComponent<Image>();
        if (i % 6 == 5) im->color = Color::Hex(0x6FB7FF, 0.35f);
        if (i % 7 == 0) o->rect.localRotation = static_cast<float>(i % 90);
        if (i % 11 == 0) {
            im->type = ImageType::Filled;
            im->fillMethod = FillMethod::Radial360;
            im->fillAmount = 0.7f;
        }
    }
    for (int i = 0; i < 100; ++i) {
        float x = -120.0f + static_cast<float>((i % 4) * 80), y = 300.0f - static_cast<float>(i / 4) * 24.0f;
        labels.push_back(ui::MakeText("LoadText", canvas, "ラベル" + std::to_string(i) + " スコア 12345", 12,
                                      ui::Palette::Ink, ui::Centered({x, y}, {90, 20}))
                             ->GetComponent<Text>());
    }
    h.Step();
    return labels;
}

void BM_DrawFrameSoftware(benchmark::State& state) {
    test::Harness h;
    auto labels = BuildLoad(h);
    OffscreenRenderer r(540, 960);
    const bool changing = state.range(0) != 0;
    int64_t frame = 0;
    r.Render(h.engine());  // warm the caches
    for (auto _ : state) {
        if (changing)
            for (int i = 0; i < 10; ++i)
                labels[static_cast<size_t>(i)]->text = "スコア " + std::to_string(frame * 10 + i);
        r.Render(h.engine());
        ++frame;
    }
    state.counters["items"] = static_cast<double>(BuildDrawList(h.engine()).size());
    state.counters["text_renders"] = static_cast<double>(r.drawer().text().renderCount());
}
BENCHMARK(BM_DrawFrameSoftware)->Arg(0)->Arg(1)->ArgNames({"changing_labels"})->Unit(benchmark::kMillisecond);

void BM_DrawGalleryOnly(benchmark::State& state) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(2);
    h.Find("GalleryCanvas")->GetComponent<GalleryScene>()->sweepSeconds = 0;
    OffscreenRenderer r(540, 960);
    r.Render(h.engine());
    for (auto _ : state) r.Render(h.engine());
    state.counters["items"] = static_cast<double>(BuildDrawList(h.engine()).size());
}
BENCHMARK(BM_DrawGalleryOnly)->Unit(benchmark::kMillisecond);

void BM_BuildDrawList(benchmark::State& state) {
    test::Harness h;
    BuildLoad(h);
    for (auto _ : state) benchmark::DoNotOptimize(BuildDrawList(h.engine()).size());
}
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMillisecond);

// The window's renderer (GPU or the window's software path), drawing without presenting so that
// vsync does not set the figure. Skipped without a display.
void BM_DrawFrameWindow(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (display == nullptr || *display == '\0' || (driver != nullptr && std::string(driver) == "dummy")) {
        state.SkipWithError("no display (set DISPLAY, e.g. under Xvfb)");
        return;
    }
    test::Harness h;
    BuildLoad(h);
    SdlBackend window(h.engine(), 540, 960);
    if (!window.ok()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    SDL_Renderer* renderer = SDL_GetRenderer(window.window());
    uint32_t pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    window.Draw();
    for (auto _ : state) {
        window.Draw();
        // Reading a pixel waits until the drawing is done.
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    }
    benchmark::DoNotOptimize(pixel);
}
BENCHMARK(BM_DrawFrameWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
