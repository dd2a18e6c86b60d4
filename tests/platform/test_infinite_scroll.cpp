// The recycling list: nine row objects for any number of rows, moved from one end to the other as
// the list scrolls, with the row numbers the design gives at each offset.
#include "platform/infinite_scroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "support/harness.h"

using namespace platform;

namespace {

constexpr float kRow = 50;

/// Records the row number each copy was given last.
class RowNumbers : public Component, public IInfiniteScrollSetup {
  public:
    std::vector<std::pair<int, GameObject*>> updates;
    int posts = 0;
    void OnPostSetupItems() override {
        ++posts;
        if (subscribed) return;
        subscribed = true;
        Ref<RowNumbers> self(this);
        GetComponent<InfiniteScroll>()->onUpdateItem.push_back([self](int n, GameObject* o) {
            if (self) self->OnUpdateItem(n, o);
        });
    }
    void OnUpdateItem(int n, GameObject* o) override { updates.emplace_back(n, o); }
    bool subscribed = false;
};

class InfiniteScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.engine().RegisterTemplate("Row", [](GameObject& root) {
            root.rect.anchorMin = root.rect.anchorMax = {0.5f, 1};
            root.rect.pivot = {0.5f, 1};
            root.rect.sizeDelta = {200, kRow};
        });
        h.engine().RegisterScene("list", [](Scene&) {
            GameObject* view = Game().CreateObject("View");
            view->rect.sizeDelta = {200, 300};
            auto* scroll = view->AddComponent<ScrollRect>();
            GameObject* content = Game().CreateObject("Content", view);
            content->rect.anchorMin = {0, 1};
            content->rect.anchorMax = {1, 1};
            content->rect.pivot = {0.5f, 1};
            scroll->vertical = false;  // the list sets the direction it scrolls
            auto* list = content->AddComponent<InfiniteScroll>();
            list->itemPrototype = Game().FindTemplate("Row");
            content->AddComponent<RowNumbers>();
        });
        h.engine().LoadSceneAdditive("list");
        h.Step();
        content = h.Find("View/Content");
        ASSERT_NE(content, nullptr);
        list = content->GetComponent<InfiniteScroll>();
        rows = content->GetComponent<RowNumbers>();
        list->CreateScrollItem();
    }
    /// The row number shown by each copy, in the list's order.
    std::vector<int> Numbers() const {
        std::vector<int> out;
        for (const auto& item : list->itemList)
            out.push_back(static_cast<int>(-item->rect.anchoredPosition.y / kRow));
        return out;
    }
    void ScrollTo(float offset) {
        content->rect.anchoredPosition.y = offset;  // content moves up as the list scrolls forward
        h.Step();
    }

    test::Harness h{test::Harness::Options{.registerGame = false}};
    GameObject* content = nullptr;
    InfiniteScroll* list = nullptr;
    RowNumbers* rows = nullptr;
};

TEST_F(InfiniteScrollTest, BuildsNineCopiesAtTheirOffsets) {
    ASSERT_EQ(list->itemList.size(), 9u);
    EXPECT_EQ(Numbers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(list->itemList.front()->name, "0");
    EXPECT_EQ(list->itemList.back()->name, "8");
    EXPECT_EQ(rows->updates.size(), 9u) << "each copy was filled once";
    EXPECT_EQ(rows->posts, 1);
    EXPECT_TRUE(content->parent()->GetComponent<ScrollRect>()->vertical);
    EXPECT_EQ(list->itemScale(), kRow);
    // Rebuilding starts over with new copies.
    const GameObject* before = list->itemList.front().get();
    list->CreateScrollItem();
    h.Step();
    EXPECT_NE(list->itemList.front().get(), before);
    EXPECT_EQ(h.engine().FindObjectsOfType<InfiniteScroll>().size(), 1u);
    size_t copies = 0;
    for (const auto& c : content->children())
        if (!c->destroyRequested()) ++copies;
    EXPECT_EQ(copies, 9u) << "the old copies are gone";
}

TEST_F(InfiniteScrollTest, RecyclesPastTwoRowsAndBackAgain) {
    rows->updates.clear();
    ScrollTo(2 * kRow);
    EXPECT_TRUE(rows->updates.empty()) << "exactly two rows forward recycles nothing yet";
    ScrollTo(2 * kRow + 1);
    ASSERT_EQ(rows->updates.size(), 1u);
    EXPECT_EQ(rows->updates[0].first, 9) << "the first copy becomes row 9";
    EXPECT_EQ(rows->updates[0].second->name, "0");
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->currentItemNo, 1);

    // A long fling forward: still nine copies, numbered by their place.
    ScrollTo(400 * kRow + 10);
    EXPECT_EQ(list->itemList.size(), 9u);
    EXPECT_EQ(Numbers().front(), 399);
    EXPECT_EQ(Numbers().back(), 407);

    ScrollTo(0);
    EXPECT_EQ(Numbers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "back at the top";
    // Dragged past the top, rows get negative numbers.
    ScrollTo(-kRow / 2);
    EXPECT_EQ(Numbers().front(), -1);
}

}  // namespace
