// The content of a test program of the shell: its resident scene, logo, galleries and dialogs.
#include "flow/game_content.h"
#include "record/save_data.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
