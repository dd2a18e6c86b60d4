#pragma once
// The resident scene: the object "Manager" with the managers that live for the whole run, and
// "ManagerCanvas" with the cover of the scene changes (drawn above everything).
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

/// On "Manager": when created, opens the first content scene beside the resident one.
class ManagerScene : public platform::Component {
  public:
    std::string firstSceneName = "Logo";
    void Awake() override;
    /// The first content scene becomes the active one (new objects and dialogs go there).
    void Start() override;
};

/// How this engine's resident scene is made: the content scene it opens first, and what the layers
/// above the shell add to "Manager" (their resident components), in the order added.
struct ResidentSetup {
    std::string firstSceneName = "Logo";
    std::vector<std::function<void(platform::GameObject& manager)>> addToManager;
};

/// Registers the scene "ManagerScene".
void RegisterManagerScene(platform::Engine& engine);
/// The content scene the resident scene opens first (the `--scene` flag); "Logo" by default.
void SetFirstContentScene(platform::Engine& engine, const std::string& name);
/// Adds `add` to what is put on "Manager" when the resident scene is built (after the shell's own
/// managers, so it can subscribe to their hooks).
void AddResidentComponents(platform::Engine& engine, std::function<void(platform::GameObject& manager)> add);
