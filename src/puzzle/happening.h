#pragma once
// Happenings: the three markers on the timer bar (PuzzleManager::SetHappningEvent) and the routine
// each one starts when the time falls past it (PuzzleManager::HappninngEventAction), with the
// seventeen kinds: their texts, the line the heroine speaks and their effects.
#include <string>

#include "platform/math.h"
#include "puzzle/happening_events.h"
#include "puzzle/happening_text.h"

class PuzzleManager;

namespace Happening {

/// What the play scene hands its controller: the markers and the happenings of this file.
HappeningEvents Events();

/// The text shown for kind 1 to 17 (empty for any other number), from the happening table.
std::string TextOf(int kind);
/// Whether the heroine takes kind 1 to 17 as good news (the table's `line`; kind 9, though drawn
/// among the good kinds, is met with the line for bad news).
bool SpeaksPositive(int kind);

/// Where the patch of kind 16 lies (in the board's space) for the draws a from [-2, 2) and b from
/// [-3, 0): its centre one of four columns across and three heights up the settled board, bottom
/// to top, so that every draw hides about three columns of two or three rows.
platform::Vec2 HidePatchPosition(int a, int b);

}  // namespace Happening
