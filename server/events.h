#pragma once
// The rules of events: which one is current, its flags, when reports and rewards are taken.
// All date-times are local texts "YYYY-MM-DD HH:MM:SS", which order as text.
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

/// The event the game is shown at `now`, if any. An event is shown from when it is added until
/// its reward period ends (without a reward period: until a later event starts). Of the shown
/// events that have started, the one that started last; when none has started, the next to start.
std::optional<Event> CurrentEvent(const std::vector<Event>& events, const std::string& now);

/// Announced but not started.
bool EventPending(const Event& e, const std::string& now);
/// Its end has passed.
bool EventEnded(const Event& e, const std::string& now);
/// Plays are counted: started and not ended.
bool EventRunning(const Event& e, const std::string& now);
/// Kinds whose reward is a ticket count given by the server (1, 6, 7).
bool EventGivesTickets(int kind);
/// The ticket reward can be collected now: a ticket kind, ended, and inside the reward period when one is
/// set.
bool EventRewordOpen(const Event& e, const std::string& now);

/// What one play can produce, for the figures of a play's report; a report beyond them is refused.
/// A chain holds each of the board's 30 pieces at most once; a play of a few minutes at the
/// quickest hand clears far fewer than kMaxReportPieces pieces, and blockers (one every 10 seconds,
/// at most 30 on the board) far fewer than kMaxReportBlockers. Scores are capped where the game
/// itself stops counting (it saturates at 2147483647).
inline constexpr int64_t kMaxReportCombo = 30;
inline constexpr int64_t kMaxReportPieces = 10000;
inline constexpr int64_t kMaxReportBlockers = 1000;
inline constexpr int64_t kMaxReportScore = 2147483647;

/// Why `candidate` cannot be added beside `existing` (empty when it can): dates in order, a known
/// kind, texts within bounds, and no overlap with another event's run (at most one event runs).
std::string CheckNewEvent(const Event& candidate, const std::vector<Event>& existing);

}  // namespace server
