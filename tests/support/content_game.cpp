// The content of a test program of the whole game: everything the program `game` registers.
#include "app/game_content.h"
#include "flow/game_content.h"
#include "record/save_data.h"
#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterGameContent(engine);
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

}  // namespace test
