#pragma once
// The puzzle scene's layout and the board's templates (pieces, wildcard, blocker, bomb, score
// pop-up, finish banner, tap effect).
#include "platform/engine.h"

/// Registers the scene "puzzle" and its templates.
void RegisterPuzzleContent(platform::Engine& engine);
