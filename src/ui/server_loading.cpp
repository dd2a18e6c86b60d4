/*
 * Builds the waiting overlay from a template and animates it. The template callback creates the
 * shade and the indicator and hands both to the component, whose Update then fades the one in and
 * turns the other in steps. Each runs on its own timer, and both references are checked before
 * use, so a missing part is skipped.
 */
#include "ui/server_loading.h"

#include <algorithm>

#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

namespace {
constexpr const char* kWaitingLabel = "通信中…";
constexpr platform::Color kShade = platform::Color::Hex(0x1E2A4D);
}  // namespace

void ServerLoading::Awake() {
    if (platform::Image* s = shade.get()) s->color.a = 0;
}

void ServerLoading::Update() {
    // Real time: the overlay also turns while game time stands still.
    const float dt = platform::Time().unscaledDeltaTime;
    elapsed_ += dt;
    // With the defaults the alpha is 0.225 after 0.1 s and stays at 0.45 from 0.2 s on. A
    // fadeSeconds of zero or less avoids the division and gives the full shade at once.
    if (platform::Image* s = shade.get())
        s->color.a = fadeSeconds > 0 ? shadeAlpha * std::min(1.0f, elapsed_ / fadeSeconds) : shadeAlpha;
    sinceStep_ += dt;
    if (stepSeconds <= 0 || sinceStep_ < stepSeconds) return;
    // Keeps the remainder, so 0.13 s carries 0.03 s over. A long frame still turns one step; later
    // frames catch up.
    sinceStep_ -= stepSeconds;
    if (platform::GameObject* i = indicator.get()) {
        float r = i->rect.localRotation - stepDegrees;
        // From -315 a step of 45 reaches -360, which becomes 0.
        if (r <= -360) r += 360;
        i->rect.localRotation = r;
    }
}

void RegisterServerLoading(platform::Engine& engine) {
    engine.RegisterTemplate("Common/Dialog/ServerLoading", [](platform::GameObject& root) {
        ui::Apply(&root, ui::Stretch());
        auto* canvas = root.AddComponent<platform::Canvas>();
        canvas->sortingOrder = DialogLayer::SERVER_LOADING;
        canvas->overrideSorting = true;
        platform::GameObject* shadeObj = ui::MakeImage("Shade", &root, "", kShade, ui::Stretch());
        shadeObj->GetComponent<platform::Image>()->raycastTarget = true;  // takes every tap
        // The indicator and its word on a navy card, so that they read over any dialog.
        platform::GameObject* card = ui::MakeImage(
            "Card", &root, "Art/UI/NamePlate", platform::Color::White(), ui::Centered({0, 0}, {150, 132}));
        platform::GameObject* ring = ui::MakeImage("Indicator", card, "Art/UI/Waiting",
                                                   platform::Color::White(), ui::Centered({0, 14}, {64, 64}));
        ui::MakeText("Label", card, kWaitingLabel, 17, platform::Color::White(),
                     ui::Centered({0, -40}, {140, 28}));
        auto* loading = root.AddComponent<ServerLoading>();
        loading->indicator = ring;
        loading->shade = shadeObj->GetComponent<platform::Image>();
    });
}
