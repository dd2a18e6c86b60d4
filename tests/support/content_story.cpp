// The content of the story's test program: the shell with the server client, the store, the story scene and
// the tutorial dialog, and a bare "CharacterSelect" scene standing in for the home screen (which
// lies above the story) so that the story's way home can be seen.
#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "online/server_connection.h"
#include "record/save_data.h"
#include "store/dialog_setting_shop.h"
#include "store/video_ad_controller.h"
#include "story/adventure_main_manager.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    AddResidentComponents(engine, ServerConnection::AddToManager);
    AddResidentComponents(engine, VideoAdController::AddToManager);
    RegisterStoreContent(engine);
    RegisterStoryContent(engine);
    engine.RegisterScene("CharacterSelect",
                         [](platform::Scene&) { platform::Game().CreateObject("HomeStandIn"); });
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
