#include "shell/menu_dialog.h"

#include "shell/ui_factory.h"

void MenuDialog::SetInitialize(SoundManager*) {}

void MenuDialog::SetAction(std::function<void()> closeAction, std::function<void()> interruptAction) {
    closeAction_ = std::move(closeAction);
    interruptAction_ = std::move(interruptAction);
}

void MenuDialog::OnTapClose() {
    if (done_) return;
    done_ = true;
    if (closeAction_) closeAction_();
    platform::Destroy(gameObject());
}

void MenuDialog::OnTapInterrupt() {
    if (done_) return;
    done_ = true;
    if (interruptAction_) interruptAction_();
    platform::Destroy(gameObject());
}

void RegisterMenuDialog(platform::Engine& engine) {
    if (engine.HasTemplate("Common/Dialog/MenuDialog")) return;
    engine.RegisterTemplate("Common/Dialog/MenuDialog", [](platform::GameObject& root) {
        ui::Apply(&root, ui::Stretch());
        root.AddComponent<platform::Canvas>()->sortingOrder = 100;
        auto* dim = root.AddComponent<platform::Image>();
        dim->color = platform::Color(0, 0, 0, 0.55f);
        auto* menu = root.AddComponent<MenuDialog>();
        platform::GameObject* panel = ui::MakeImage("Panel", &root, "Art/UI/Panel", ui::Palette::Cream,
                                                    ui::Centered({0, 20}, {280, 220}));
        ui::MakeText("Title", panel, "メニュー", 26, ui::Palette::Ink, ui::Centered({0, 70}, {240, 40}));
        platform::Ref<MenuDialog> self = menu;
        ui::MakeButton("ContinueButton", panel, "Art/UI/ButtonPink", "つづける",
                       ui::Centered({0, 5}, {200, 52}), [self] {
                           if (self) self->OnTapClose();
                       });
        ui::MakeButton("QuitButton", panel, "Art/UI/ButtonBlue", "やめる", ui::Centered({0, -62}, {200, 52}),
                       [self] {
                           if (self) self->OnTapInterrupt();
                       });
    });
}
