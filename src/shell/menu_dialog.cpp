/*
 * Builds the pause menu and turns its two buttons into the actions given through SetAction.
 * Continue runs its action and destroys the menu at once; quit goes through a yes/no dialog first.
 * Both ways end by setting `done_`, which lets only one of the two actions run, and only once.
 * SetInitialize and SetAction should come before the first tap, since an empty action is skipped
 * while the menu still closes.
 */
#include "shell/menu_dialog.h"

#include "platform/log.h"
#include "shell/dialog_setting.h"
#include "shell/sound_manager.h"
#include "shell/ui_factory.h"

void MenuDialog::SetInitialize(SoundManager* sound) {
    sound_ = sound;
}

void MenuDialog::SetAction(std::function<void()> closeAction, std::function<void()> interruptAction) {
    closeAction_ = std::move(closeAction);
    interruptAction_ = std::move(interruptAction);
}

void MenuDialog::OnTapClose() {
    if (done_) return;
    // Set before the action runs, so that a second tap, or an action that leads back here, cannot
    // run it again.
    done_ = true;
    if (closeAction_) closeAction_();
    platform::Destroy(gameObject());
}

void MenuDialog::OnTapInterrupt() {
    if (done_) return;
    // A play is never thrown away on one tap: a yes/no dialog over the menu asks first; "no"
    // leaves the menu open and the play paused.
    platform::GameObject* o = gameObject()->engine().Instantiate("Common/Dialog/BasicDialog");
    DialogSetting* ask = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (ask == nullptr) {
        platform::Log("MenuDialog: no dialog to ask with; the play stays paused");
        return;
    }
    ask->SetInitialize(sound_.get());
    // One step above the dialog layer, so that the question is drawn over dialogs on that layer.
    if (ask->canvas) ask->canvas->sortingOrder = DialogLayer::DIALOG + 1;
    platform::Ref<MenuDialog> self = this;
    ask->SetYesNoDialog(INTERRUPT_TITLE, INTERRUPT_TEXT, [self] {
        // The menu may have been closed or destroyed while the question was open, so it is looked
        // up again through the reference and `done_` is checked a second time.
        MenuDialog* m = self.get();
        if (m == nullptr || m->done_) return;
        m->done_ = true;
        if (m->interruptAction_) m->interruptAction_();
        platform::Destroy(m->gameObject());
    });
}

void RegisterMenuDialog(platform::Engine& engine) {
    // A template registered earlier under this name wins.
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
