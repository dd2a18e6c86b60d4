#pragma once
// The report of a play during a server event: which figures go with which kind of event.
#include <optional>
#include <string>

#include "online/server_records.h"

namespace PuzzleEventReport {

struct Figures {
    int eventId = 0;
    int kind = 0;
    int heroine = 1;
    int score = 0;
    int maxCombo = 0;
    int clearPiece = 0;
    int blockerVanishCount = 0;
    std::string userName;
    std::string userId;
};

/// The record sent for an event of that kind, or nothing for kind 2 and kinds outside 1 to 7.
std::optional<eventJson> Build(const Figures& f);
/// Hands the record to the game server client on the resident "Manager"; the reply is not
/// awaited. False when there is no client.
bool Send(const eventJson& record);
void ResetStatics();

}  // namespace PuzzleEventReport
