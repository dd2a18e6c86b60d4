#pragma once
// What the rest of the play reaches of the happenings (happening.h) without depending on them: the
// two the play scene hands the controller when it builds it (Happening::Events()), and the kind
// forced for every happening of the running game.
#include <functional>

#include "platform/routine.h"

class PuzzleManager;

struct HappeningEvents {
    /// Draws and places the markers of a new play (PuzzleManager::SetHappningEvent).
    std::function<void(PuzzleManager&)> place;
    /// The routine of the happening whose marker the time fell past
    /// (PuzzleManager::HappninngEventAction).
    std::function<platform::Routine(PuzzleManager&)> run;
};

namespace Happening {

/// A kind to use for every happening of the running game instead of drawing one (1 to 17; 0 =
/// draw). For trying each kind from the command line and in tests.
int ForcedKind();
void SetForcedKind(int kind);

}  // namespace Happening
