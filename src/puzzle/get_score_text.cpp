/*
 * Fills in the points once, then climbs each frame until its own timer destroys it.
 */
#include "puzzle/get_score_text.h"

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "puzzle/puzzle_manager.h"

void GetScoreText::Start() {
    if (auto* t = gameObject()->GetComponentInChildren<platform::Text>(true))
        t->text = "+" + std::to_string(PuzzleManager::addScore);
    StartRoutine(DestroyLater());
}

platform::Routine GetScoreText::DestroyLater() {
    co_await platform::Seconds(3);
    platform::Destroy(gameObject());
}

void GetScoreText::Update() {
    platform::GameObject* o = gameObject();
    // A step per frame, not per second: about 0.36 units in 3 seconds at 60 frames.
    o->SetWorldPosition(o->worldPosition() + platform::Vec2{0, 0.002f});
    o->SetAsLastSibling();
}
