#include "shell/game_content.h"

#include "puzzle/puzzle_scene.h"
#include "shell/dialog_setting.h"
#include "shell/gallery_scene.h"
#include "shell/logo_scene.h"
#include "shell/manager_scene.h"
#include "shell/save_data.h"
#include "store/dialog_setting_shop.h"

void RegisterGameContent(platform::Engine& engine) {
    RegisterManagerScene(engine);
    RegisterLogoScene(engine);
    RegisterGalleryScene(engine);
    RegisterDialogContent(engine);
    RegisterPuzzleContent(engine);
    RegisterStoreContent(engine);
}

void StartGame(platform::Engine& engine, const std::string& firstScene) {
    SetFirstContentScene(firstScene);
    engine.LoadSceneAdditive("ManagerScene");
}

void ResetGameStatics() {
    SetFirstContentScene("");
    SaveData::ResetForTesting();
    ResetPuzzleStatics();
}
