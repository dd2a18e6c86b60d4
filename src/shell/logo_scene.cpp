/*
 * Shows the logo scene and hands over to the next one through the resident SceneChangeManager.
 * Without "Manager" or its scene changer the logo stays up; otherwise the change starts at once,
 * or, when there is a notice about the save file, once the player closes that dialog.
 */
#include "shell/logo_scene.h"

#include "platform/log.h"
#include "platform/ui.h"
#include "shell/dialog_setting.h"
#include "shell/save_data.h"
#include "shell/scene_change_manager.h"
#include "shell/sound_manager.h"
#include "shell/ui_factory.h"

void LogoScene::Start() {
    manager = platform::Find("Manager");
    if (!manager) {
        platform::Log("LogoScene: no resident \"Manager\"; the logo stays");
        return;
    }
    sceneChangeManager = manager->GetComponent<SceneChangeManager>();
    soundManager = manager->GetComponent<SoundManager>();
    if (!sceneChangeManager) return;
    // A save file that could not be read was kept aside: tell the player once, then go on.
    SaveData::Instance();
    // If the dialog or its DialogSetting cannot be had, control falls through to the plain change
    // below, so a missing template never holds the player on the logo.
    if (auto notice = SaveData::TakeLoadProblemNotice()) {
        platform::GameObject* dialog = platform::Game().Instantiate("Common/Dialog/BasicDialog");
        if (auto* d = dialog != nullptr ? dialog->GetComponent<DialogSetting>() : nullptr) {
            d->SetInitialize(soundManager.get());
            platform::Ref<SceneChangeManager> change = sceneChangeManager;
            std::string next = nextSceneName;
            // Captures the changer and a copy of the scene name instead of `this`, so closing the
            // dialog does not depend on this component still existing.
            d->SetCloseDialog("おしらせ", *notice, [change, next] {
                if (change) change->StartRoutine(change->LogoToTitle(next));
            });
            return;
        }
    }
    sceneChangeManager->StartRoutine(sceneChangeManager->LogoToTitle(nextSceneName));
}

void RegisterLogoScene(platform::Engine& engine) {
    engine.RegisterScene("Logo", [](platform::Scene&) {
        platform::GameObject* canvas = ui::MakeCanvas("LogoCanvas", 0);
        ui::MakeImage("Back", canvas, "", platform::Color::Hex(0xFFF8EE), ui::Stretch());
        ui::MakeImage("Mark", canvas, "Art/Backgrounds/Logo", platform::Color::White(),
                      ui::Centered({0, 40}, {220, 220}));
        ui::MakeText("Studio", canvas, "MOONBUN WORKS", 22, platform::Color::Hex(0x3A3560),
                     ui::Centered({0, -110}, {320, 40}));
        canvas->AddComponent<LogoScene>();
    });
}
