#pragma once
// The whole game's scenes and templates, and the wiring between the layers.
#include "platform/engine.h"

/// Registers every scene and template of the game, and subscribes the layers above the shell to
/// the shell's hooks (the backup upload at every scene change).
void RegisterGameContent(platform::Engine& engine);
