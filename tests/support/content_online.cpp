// The content of a test program of the server client and the layers above it that have no scene of
// their own yet (store, story): the shell with the server client on "Manager", as the game wires it.
#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "online/server_connection.h"
#include "record/save_data.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    AddResidentComponents(engine, ServerConnection::AddToManager);
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
