#pragma once
// What the play reads from and writes to the saved record: the equipped icon, the heroine's high
// score and the tickets found.
#include <cstdint>

namespace PlayRecord {

/// The equipped icon (0 = none).
int EquippedIcon();
/// The stored high score of heroine h (1 to 3), 0 for any other number.
int32_t HighScore(int h);
/// Adds tickets found in a play to the record's tickets (saved with the result).
void AddTickets(int32_t n);
/// The record's tickets.
int32_t Tickets();

}  // namespace PlayRecord
