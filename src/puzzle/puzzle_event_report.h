#pragma once
// The report of a play during a server event: which figures go with which kind of event.
#include <optional>

#include <nlohmann/json.hpp>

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
std::optional<nlohmann::ordered_json> Build(const Figures& f);
/// Hands the record to the game server client of the resident manager; the reply is not awaited.
void Send(const nlohmann::ordered_json& record);
/// The last record handed to Send (tests and logs).
const std::optional<nlohmann::ordered_json>& LastSent();
void ResetStatics();

}  // namespace PuzzleEventReport
