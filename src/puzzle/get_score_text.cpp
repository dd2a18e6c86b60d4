#include "puzzle/get_score_text.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "puzzle/puzzle_manager.h"

int64_t GetScoreText::newest_ = 0;

void GetScoreText::Start() {
    if (auto* t = gameObject()->GetComponentInChildren<platform::Text>(true))
        t->text = "+" + std::to_string(PuzzleManager::addScore);
    order_ = ++newest_;
    if (GetComponent<platform::CanvasGroup>() == nullptr) {
        auto* group = gameObject()->AddComponent<platform::CanvasGroup>();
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
    const float byAge = std::clamp(1.0f - (age_ - SHOWN_SECONDS) / FADE_SECONDS, 0.0f, 1.0f);
    const float step = order_ < newest_ ? dt / REPLACED_FADE_SECONDS : 0.0f;
    alpha_ = std::min(byAge, std::max(0.0f, alpha_ - step));
    if (auto* group = GetComponent<platform::CanvasGroup>()) group->alpha = alpha_;
    o->SetWorldPosition(o->worldPosition() + platform::Vec2{0, 0.002f});
    o->SetAsLastSibling();
}
