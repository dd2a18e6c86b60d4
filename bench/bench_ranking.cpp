// The ranking dialog's list of 500 rows flung from end to end: one engine frame with the recycling
// list moving (nine row objects refilled as they pass), against the same frame with the list still.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui.h"
#include "results/dialog_ranking.h"
#include "support/harness.h"

using namespace platform;

namespace {

struct Flung {
    test::Harness h;
    ScrollRect* scroll = nullptr;
    GameObject* content = nullptr;
    Flung() {
        h.BootGame("Gallery");
        h.Step(2);
        GameObject* dialog = h.engine().Instantiate("Common/Dialog/RankingDialog");
        GameObject* list = dialog->FindChild("Window/RankingList");
        scroll = list->GetComponent<ScrollRect>();
        content = list->FindChild("Viewport/Content");
        auto* rows = content->GetComponent<ItemControllerLimited>();
        for (int i = 0; i < ItemControllerLimited::kMaxRows; ++i)
            rows->rankingItemData.push_back({"", "プレイヤー" + std::to_string(i),
                                             std::to_string(99999 - i * 7), "1", std::to_string(i + 1),
                                             std::to_string(i % 54)});
        rows->itemMaxCount = ItemControllerLimited::kMaxRows;
        rows->OnPostSetupItems();
        content->GetComponent<InfiniteScroll>()->CreateScrollItem();
        h.Step(30);  // the dialog has opened
    }
};

void BM_RankingFling(benchmark::State& state) {
    Flung f;
    float direction = -1;
    for (auto _ : state) {
        // A fast fling, turned round at each end.
        const float y = f.content->rect.anchoredPosition.y;
        if (y <= 0) direction = 1;
        if (y >= 27000) direction = -1;
        f.scroll->velocity = {0, 6000 * direction};
        f.h.Step();
    }
    auto* list = f.content->GetComponent<InfiniteScroll>();
    state.counters["first_row"] = list->currentItemNo;
    state.counters["content_y"] = f.content->rect.anchoredPosition.y;
}
BENCHMARK(BM_RankingFling)->Unit(benchmark::kMicrosecond);

void BM_RankingStill(benchmark::State& state) {
    Flung f;
    for (auto _ : state) f.h.Step();
}
BENCHMARK(BM_RankingStill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
