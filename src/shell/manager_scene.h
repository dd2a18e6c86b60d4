#pragma once
// The resident scene: the object "Manager" with the managers that live for the whole run, and
// "ManagerCanvas" with the cover of the scene changes (drawn above everything).
#include <string>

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

/// Registers the scene "ManagerScene".
void RegisterManagerScene(platform::Engine& engine);
/// The content scene the resident scene opens first (the `--scene` flag); "Logo" by default.
void SetFirstContentScene(const std::string& name);
