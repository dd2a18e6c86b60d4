#include "shell/game_content.h"

#include "shell/dialog_setting.h"
#include "shell/gallery_scene.h"
#include "shell/logo_scene.h"
#include "shell/manager_scene.h"
#include "shell/menu_dialog.h"
#include "shell/string_encryptor.h"

void RegisterShellContent(platform::Engine& engine) {
    RegisterManagerScene(engine);
    RegisterLogoScene(engine);
    RegisterGalleryScene(engine);
    RegisterDialogContent(engine);
    // The menu of the home screen and of a play's pause.
    RegisterMenuDialog(engine);
}

void StartGame(platform::Engine& engine, const std::string& firstScene) {
    StringEncryptor::Prepare();
    SetFirstContentScene(engine, firstScene);
    engine.LoadSceneAdditive("ManagerScene");
    // NOTE: built on the start path, before the first frame: the resident scene (the sound, the
    // server client) and the first content scene together are milliseconds, far over one frame.
    engine.BuildRequestedScenes();
}
