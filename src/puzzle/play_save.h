#pragma once
// What the play reads from and writes to the saved record: the equipped icon, the heroine's high
// score, the tickets found and the daily missions' progress. A play being verified (the session's
// `verifying`) reads none of it (its icon is the session's run icon) and writes nothing.
#include <cstdint>
#include <optional>
#include <string>

namespace PlaySave {

/// The equipped icon (0 = none): the one set for this run (the session's runIcon), else the
/// record's.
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
/// Counts `value` towards the daily missions of that id.
void DailyProgress(int missionId, int value);
/// The player's name and id, for the event report.
std::string PlayerName();
std::string UserId();
/// True while the running play is being verified.
bool Verifying();

}  // namespace PlaySave
