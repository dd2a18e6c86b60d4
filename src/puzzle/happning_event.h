#pragma once
// Happenings: the three markers on the timer bar (PuzzleManager::SetHappningEvent) and the routine
// each one starts when the time falls past it (PuzzleManager::HappninngEventAction), with the
// seventeen kinds: their texts, the line the heroine speaks and their effects.
#include <string>

namespace HappningEvent {

/// The text shown for kind 1 to 17 (empty for any other number).
std::string TextOf(int kind);
/// Whether the heroine takes kind 1 to 17 as good news (kind 9, though drawn among the good
/// kinds, is met with the line for bad news).
bool SpeaksPositive(int kind);

/// A kind to use for every happening instead of drawing one (1 to 17; 0 = draw). For trying each
/// kind from the command line and in tests.
extern int forcedKind;

/// Seconds of the timed kinds.
inline constexpr float SCORE_UP_SECONDS = 15;
inline constexpr float SHORT_SECONDS = 10;
inline constexpr float HIDE_SECONDS = 5;

}  // namespace HappningEvent
