/*
 * Recycles a fixed set of row copies along a scrolling content object. CreateScrollItem builds the
 * copies and has the controllers fill them; Update then compares the scroll offset with
 * diffPreFramePosition and moves copies from one end to the other, announcing new rows through
 * onUpdateItem. Both loops keep diffPreFramePosition equal to -currentItemNo * itemScale(), where
 * currentItemNo is the row of the front copy.
 */
#include "platform/infinite_scroll.h"

#include <string>

#include "platform/ui.h"

namespace platform {

float InfiniteScroll::anchoredPosition() const {
    const Vec2 p = gameObject()->rect.anchoredPosition;
    return direction == Direction::Vertical ? -p.y : p.x;
}

// Cached after the first successful read; CreateScrollItem resets it to -1 so that a new template
// is measured again.
float InfiniteScroll::itemScale() {
    if (_itemScale < 0 && !itemList.empty())
        if (GameObject* first = itemList.front().get()) {
            const Vec2 size = first->rect.sizeDelta;
            _itemScale = direction == Direction::Vertical ? size.y : size.x;
        }
    return _itemScale;
}

void InfiniteScroll::Place(GameObject* item, int n) {
    const float at = static_cast<float>(n) * itemScale();
    item->rect.anchoredPosition = direction == Direction::Vertical ? Vec2{0, -at} : Vec2{at, 0};
}

void InfiniteScroll::Raise(int n, GameObject* item) {
    // Iterates over a copy, so a listener may add or remove listeners during the call.
    auto listeners = onUpdateItem;
    for (auto& f : listeners)
        if (f) f(n, item);
}

void InfiniteScroll::CreateScrollItem() {
    // The content's own offset is not reset; if it is still scrolled, the next Update recycles row
    // by row until it has caught up.
    diffPreFramePosition = 0;
    currentItemNo = 0;
    controllers_.clear();
    for (const auto& c : gameObject()->components())
        if (dynamic_cast<IInfiniteScrollSetup*>(c.get()) != nullptr && !c->destroyRequested())
            controllers_.emplace_back(c.get());
    for (const auto& item : itemList)
        if (item) Game().Destroy(item.get());
    itemList.clear();
    _itemScale = -1;
    for (GameObject* p = gameObject()->parent(); p != nullptr; p = p->parent())
        if (auto* scroll = p->GetComponent<ScrollRect>()) {
            scroll->horizontal = direction == Direction::Horizontal;
            scroll->vertical = direction == Direction::Vertical;
            scroll->content = gameObject();
            break;
        }
    if (itemPrototypeObject) itemPrototypeObject->SetActive(false);
    if (!itemPrototype) return;
    for (int i = 0; i < instantateItemCount; ++i) {
        GameObject* copy = Game().Instantiate(itemPrototype, gameObject());
        if (copy == nullptr) break;
        copy->name = std::to_string(i);
        // Must come before Place, which gets the row size from the first copy in the list.
        itemList.emplace_back(copy);
        Place(copy, i);
        copy->SetActive(true);
        for (const auto& c : controllers_)
            if (auto* setup = dynamic_cast<IInfiniteScrollSetup*>(c.get())) setup->OnUpdateItem(i, copy);
    }
    for (const auto& c : controllers_)
        if (auto* setup = dynamic_cast<IInfiniteScrollSetup*>(c.get())) setup->OnPostSetupItems();
}

void InfiniteScroll::Update() {
    // A size of zero or less would keep the loops below from ever reaching their end.
    if (itemList.empty() || itemScale() <= 0) return;
    const float scale = itemScale();
    // With rows of 100 and 9 copies, an offset of -250 is below -200: the front copy becomes row 9
    // and diffPreFramePosition -100. The remaining -150 stops the loop, leaving one passed row as
    // a margin.
    while (anchoredPosition() - diffPreFramePosition < -2 * scale) {
        diffPreFramePosition -= scale;
        Ref<GameObject> item = itemList.front();
        itemList.pop_front();
        itemList.push_back(item);
        const int n = currentItemNo + instantateItemCount;
        if (item) {
            Place(item.get(), n);
            Raise(n, item.get());
        }
        ++currentItemNo;
    }
    // Continuing that example, scrolling back to -90 leaves +10, so the back copy returns to the
    // front as row 0.
    while (anchoredPosition() - diffPreFramePosition > 0) {
        diffPreFramePosition += scale;
        Ref<GameObject> item = itemList.back();
        itemList.pop_back();
        itemList.push_front(item);
        --currentItemNo;
        if (item) {
            Place(item.get(), currentItemNo);
            Raise(currentItemNo, item.get());
        }
    }
}

}  // namespace platform
