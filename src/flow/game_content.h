#pragma once
// The shell's scenes and templates, and how the program opens the game.
#include <string>

#include "platform/engine.h"

/// Registers the scenes and templates of the shell: the resident scene, the logo, the galleries
/// and the dialogs. The whole game's registration (src/app) calls it first.
void RegisterShellContent(platform::Engine& engine);
/// Opens the resident scene, which opens `firstScene` (default "Logo").
void StartGame(platform::Engine& engine, const std::string& firstScene = "");
