#pragma once
// What the play reads from and writes to the saved record: the equipped icon, the heroine's high
// score and the tickets found.
#include <cstdint>
#include <optional>

namespace PlayRecord {

/// The equipped icon (0 = none): the record's, or the one set for this run.
int EquippedIcon();
/// Equips an icon for this run only (trying an icon from the command line), leaving the saved
/// record's choice as it is; nothing goes back to the record's.
void SetRunIcon(std::optional<int> icon);
/// The stored high score of heroine h (1 to 3), 0 for any other number.
int32_t HighScore(int h);
/// Adds tickets found in a play to the record's tickets (saved with the result).
void AddTickets(int32_t n);
/// The record's tickets.
int32_t Tickets();

}  // namespace PlayRecord
