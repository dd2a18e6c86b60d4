// The content of a test program of the play: the shell with the server client, and the puzzle
// scene with its result panel.
#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "online/server_connection.h"
#include "puzzle/puzzle_scene.h"
#include "record/save_data.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    AddResidentComponents(engine, ServerConnection::AddToManager);
    RegisterPuzzleContent(engine);
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
