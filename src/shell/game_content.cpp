#include "shell/game_content.h"

#include "shell/logo_scene.h"
#include "shell/save_data.h"
#include "shell/manager_scene.h"
#include "puzzle/puzzle_scene.h"

void RegisterGameContent(platform::Engine& engine) {
    RegisterManagerScene(engine);
    RegisterLogoScene(engine);
    RegisterPuzzleContent(engine);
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
