#include "flow/game_content.h"

#include "devtools/dialog_gallery_scene.h"
#include "devtools/gallery_scene.h"
#include "flow/logo_scene.h"
#include "flow/manager_scene.h"
#include "record/string_encryptor.h"
#include "ui/dialog_setting.h"
#include "ui/menu_dialog.h"

void RegisterShellContent(platform::Engine& engine) {
    RegisterManagerScene(engine);
    RegisterLogoScene(engine);
    RegisterGalleryScene(engine);
    RegisterDialogContent(engine);
    RegisterDialogGalleryScene(engine);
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
