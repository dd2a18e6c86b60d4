// The content of a test program of the shop and the rewarded video: the shell with the server
// client and the video controller on "Manager", and the shop's template, as the game wires them.
#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "online/server_connection.h"
#include "record/save_data.h"
#include "store/dialog_setting_shop.h"
#include "store/video_ad_controller.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    AddResidentComponents(engine, ServerConnection::AddToManager);
    AddResidentComponents(engine, VideoAdController::AddToManager);
    RegisterStoreContent(engine);
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
