/*
 * Turns pointer events into calls on the CharactorSelectManager: press and release bracket the
 * flick, and a click is hit-tested against the bust areas to tell a bust tap from a general one.
 */
#include "home/home_touch_area.h"

#include "home/charactor_select_manager.h"

void HomeTouchArea::OnPointerDown(platform::PointerEventData&) {
    if (manager) manager->StartFlick();
}

void HomeTouchArea::OnPointerUp(platform::PointerEventData&) {
    if (manager) manager->EndFlick();
}

void HomeTouchArea::OnPointerClick(platform::PointerEventData& e) {
    if (!manager || platform::Vec2::Distance(e.position, e.pressPosition) > tapSlop) return;
    // The bust drawn in front wins where two overlap.
    const Bust* hit = nullptr;
    for (const Bust& b : busts) {
        platform::GameObject* area = b.area.get();
        if (area == nullptr || !area->activeInHierarchy()) continue;
        if (!area->localRect().Contains(area->RootToLocal(e.position))) continue;
        // Strictly greater, so on equal draw order the earlier entry of busts wins.
        if (hit == nullptr || area->drawOrder() > hit->area->drawOrder()) hit = &b;
    }
    if (hit != nullptr) {
        manager->CharactorBastTap(hit->chara);
    } else {
        manager->CharactorTap();
    }
}
