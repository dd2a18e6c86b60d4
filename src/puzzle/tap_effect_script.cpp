/*
 * Compares the pointer state with that of the previous frame to find presses and lifts. A press
 * spawns a short effect that a routine destroys after a second, while a single long-lived effect
 * follows the held pointer and is parked at a far position otherwise.
 */
#include "puzzle/tap_effect_script.h"

namespace {
const platform::Vec2 kParked{0, -200 * platform::kCanvasUnitsPerWorldUnit};
}

void TapEffectScript::Start() {
    // NOTE: the engine follows one finger only, which is the single-touch mode the play needs.
    if (tapKeepEffect) tapKeepEffect->SetPosition(kParked);
}

platform::Routine TapEffectScript::DestroyAfter(platform::Ref<platform::GameObject> o, float s) {
    co_await platform::Seconds(s);
    if (o) platform::Destroy(o.get());
}

void TapEffectScript::Update() {
    platform::Engine& engine = gameObject()->engine();
    const bool pressed = engine.pointerPressed();
    const bool wentDown = pressed && !wasPressed_;
    const bool lifted = !pressed && wasPressed_;
    wasPressed_ = pressed;
    // The pointer state is stored before this return, so a press made while time stands still is
    // not taken for a new one once time runs again.
    if (engine.time().timeScale == 0) return;
    if (!canvas) canvas = engine.Find("ManagerCanvas");
    if (lifted) {
        countTime = 0;
        if (tapKeepEffect) tapKeepEffect->SetPosition(kParked);
    }
    position = engine.pointerPosition();
    if (wentDown && tapEffect && countTime == 0) {
        countTime = 1;
        platform::GameObject* fx = engine.Instantiate(tapEffect, canvas.get());
        fx->SetPosition(position);
        tapInstance = fx;
        StartRoutine(DestroyAfter(tapInstance, 1.0f));
    }
    if (pressed && tapKeepEffect) tapKeepEffect->SetPosition(position);
}
