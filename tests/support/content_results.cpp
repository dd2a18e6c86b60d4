// The content of a test program of the result screen: the shell with the server client, and the
// scene "result" that holds only the result panel.
#include "support/content_results.h"

#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "flow/scene_change_manager.h"
#include "online/server_connection.h"
#include "record/save_data.h"
#include "results/result_panel.h"
#include "sound/sound_manager.h"

namespace {
/// Keeps the panel of the scene "result" findable while the panel is hidden.
class ResultPanelHolder : public platform::Component {
  public:
    platform::Ref<ResultManager> panel;
};
}  // namespace

namespace test {

void RegisterContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    AddResidentComponents(engine, ServerConnection::AddToManager);
    engine.RegisterScene("result", [](platform::Scene&) {
        platform::GameObject* holder = platform::Game().CreateObject("ResultPanelHolder");
        holder->AddComponent<ResultPanelHolder>()->panel = BuildResultPanel();
    });
}

void StartContent(platform::Engine& engine, const std::string& scene) {
    StartGame(engine, scene);
}

ResultManager* ResultPanelOf(Harness& h) {
    ResultPanelHolder* holder = nullptr;
    h.StepUntil(
        [&] {
            auto found = h.engine().FindObjectsOfType<ResultPanelHolder>();
            holder = found.empty() ? nullptr : found.front();
            return holder != nullptr;
        },
        10);
    if (holder == nullptr || !holder->panel) return nullptr;
    platform::GameObject* manager = h.Find("Manager");
    if (manager == nullptr) return nullptr;
    holder->panel->SetManager(manager->GetComponent<SoundManager>(),
                              manager->GetComponent<SceneChangeManager>(), nullptr);
    return holder->panel.get();
}

ResultManager* OpenResultPanel(Harness& h) {
    h.BootGame("result");
    return ResultPanelOf(h);
}

}  // namespace test
