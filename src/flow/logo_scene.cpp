/*
 * Shows the logo and leaves the move to the next scene to the resident scene-change manager, which
 * LogoScene looks up by type when it starts.
 */
#include "flow/logo_scene.h"

#include "flow/scene_change_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"
#include "ui/ui_factory.h"

void LogoScene::Start() {
    sceneChangeManager = platform::FindObjectOfType<SceneChangeManager>();
    soundManager = platform::FindObjectOfType<SoundManager>();
    // Without the resident scene nothing can change scenes, so the logo stays up and the log says
    // why.
    if (!sceneChangeManager) {
        platform::Log("LogoScene: no resident scene-change manager; the logo stays");
        return;
    }
    manager = sceneChangeManager->gameObject();
    // Runs on the manager, not on this component, so the routine does not depend on the logo scene
    // staying loaded.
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
