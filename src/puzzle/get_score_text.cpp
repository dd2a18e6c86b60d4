/*
 * Start takes a number from a counter kept in the play, and Update compares the two each frame, so
 * an older pop-up notices a newer one without either knowing the other.
 */
#include "puzzle/get_score_text.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "puzzle/puzzle_manager.h"

void GetScoreText::Start() {
    PuzzleManager* pm = PuzzleManager::Current();
    play_ = pm;
    if (auto* t = gameObject()->GetComponentInChildren<platform::Text>(true))
        t->text = "+" + std::to_string(pm != nullptr ? pm->addScore : 0);
    if (pm != nullptr) order_ = ++pm->newestScorePopUp;
    if (GetComponent<platform::CanvasGroup>() == nullptr) {
        auto* group = gameObject()->AddComponent<platform::CanvasGroup>();
        // Otherwise the pop-up could catch touches meant for the pieces beneath it.
        group->blocksRaycasts = false;
    }
    StartRoutine(DestroyLater());
}

platform::Routine GetScoreText::DestroyLater() {
    co_await platform::Seconds(3);
    platform::Destroy(gameObject());
}

void GetScoreText::Update() {
    platform::GameObject* o = gameObject();
    const float dt = platform::Time().deltaTime;
    age_ += dt;
    // Holds 1 up to 0.9 s; at age 1.2 it is 1 - 0.3 / 0.6 = 0.5, and 0 from 1.5 on.
    const float byAge = std::clamp(1.0f - (age_ - SHOWN_SECONDS) / FADE_SECONDS, 0.0f, 1.0f);
    const PuzzleManager* pm = play_.get();
    const float step = pm != nullptr && order_ < pm->newestScorePopUp ? dt / REPLACED_FADE_SECONDS : 0.0f;
    // Stepping down from the last alpha lets a pop-up replaced in mid-fade go on without a jump.
    alpha_ = std::min(byAge, std::max(0.0f, alpha_ - step));
    if (auto* group = GetComponent<platform::CanvasGroup>()) group->alpha = alpha_;
    o->SetWorldPosition(o->worldPosition() + platform::Vec2{0, 0.002f});
    o->SetAsLastSibling();
}
