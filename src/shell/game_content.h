#pragma once
// The whole game's scenes and templates, and how the program opens them.
#include <string>

#include "platform/engine.h"

/// Registers every scene and template of the game.
void RegisterGameContent(platform::Engine& engine);
/// Opens the resident scene, which opens `firstScene` (default "Logo").
void StartGame(platform::Engine& engine, const std::string& firstScene = "");
/// Returns the process-wide state of the game (static play state, the saved record's cache,
/// the first scene) to its start values; tests call it between games.
void ResetGameStatics();
