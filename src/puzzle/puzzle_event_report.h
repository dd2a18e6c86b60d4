#pragma once
// The report of a play during a server event: which figures go with which kind of event.
#include <optional>
#include <string>

#include "flow/play_session.h"
#include "protocol/server_records.h"

namespace PuzzleEventReport {

/// The record sent for a play of those figures by that player during event `eventId` of `kind`, or
/// nothing for a kind that takes no reports (2) and a number that is no kind.
std::optional<eventJson> Build(const PlayFigures& play, int eventId, int kind, const std::string& userName,
                               const std::string& userId);
/// Hands the record to the game server client on the resident "Manager"; the reply is not
/// awaited. False when there is no client.
bool Send(const eventJson& record);
void ResetStatics();

}  // namespace PuzzleEventReport
