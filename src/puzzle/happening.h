#pragma once
// Happenings: the three markers on the timer bar (PuzzleManager::SetHappningEvent) and the routine
// each one starts when the time falls past it (PuzzleManager::HappninngEventAction), with the
// seventeen kinds: their texts, the line the heroine speaks and their effects.
#include <string>

#include "platform/math.h"

class PuzzleManager;

namespace Happening {

/// The text shown for kind 1 to 17 (empty for any other number), from the happening table.
std::string TextOf(int kind);
/// Whether the heroine takes kind 1 to 17 as good news (the table's `line`; kind 9, though drawn
/// among the good kinds, is met with the line for bad news).
bool SpeaksPositive(int kind);

/// Where the patch of kind 16 lies (in the board's space) for the draws a from [-2, 2) and b from
/// [-3, 0): its centre one of four columns across and three heights up the settled board, bottom
/// to top, so that every draw hides about three columns of two or three rows.
platform::Vec2 HidePatchPosition(int a, int b);

/// The happening's text box: width and height in canvas units (narrower on a narrow screen), the
/// inset of the text and its largest size.
inline constexpr float TEXT_BOX_WIDTH = 340;
inline constexpr float TEXT_BOX_HEIGHT = 38;
inline constexpr float TEXT_INSET = 8;
inline constexpr float TEXT_SIZE = 18;
/// Shows `text` as the happening's text on one line: the box as wide as the screen allows, the
/// text as large as fits in it.
void ShowText(PuzzleManager* pm, const std::string& text);

/// A kind to use for every happening of the running game instead of drawing one (1 to 17; 0 =
/// draw). For trying each kind from the command line and in tests.
int ForcedKind();
void SetForcedKind(int kind);

}  // namespace Happening
