#pragma once
// Happenings: the three markers on the timer bar and the routine each one starts when the time
// falls past it (PuzzleManager::SetHappningEvent, PuzzleManager::HappninngEventAction).
// NOTE: the markers are placed and fire here; what each happening does comes with the happenings
// feature, so the routine of a fired marker does nothing yet.
#include "puzzle/puzzle_manager.h"
