/*
 * Turns the figures of a finished play into an event record and passes it to the server
 * connection. PuzzleManager::Finish calls Build first and Send only if a record came back.
 */
#include "puzzle/puzzle_event_report.h"

#include "online/server_connection.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "protocol/event_kind.h"

namespace PuzzleEventReport {

std::optional<eventJson> Build(const PlayFigures& play, int eventId, int kind, const std::string& userName,
                               const std::string& userId) {
    using protocol::EventKind;
    std::optional<EventKind> known = protocol::KindOf(kind);
    // The empty test must come first, since the right-hand side and the code below dereference the
    // kind.
    if (!known || !protocol::TakesReports(*known)) return std::nullopt;
    eventJson j;
    j.event_id = eventId;
    j.kind = kind;
    if (protocol::CrownsOnePlayer(*known)) {
        j.user_name = userName;
        j.user_id = userId;
    }
    // Fills just the figures this kind ranks: a longest-chain play with maxCombo 12 sets max_combo
    // to 12 and leaves the other figures at their defaults.
    switch (*known) {
        case EventKind::BlockersCleared:
            j.grimblot_count = play.blockerVanishCount;
            break;
        case EventKind::HeroineScores:
            j.select_character = play.selectCharactorIndex;
            j.select_chara_score = play.score;
            break;
        case EventKind::LongestChain:
            j.max_combo = play.maxCombo;
            break;
        case EventKind::MostPieces:
        case EventKind::PiecesCleared:
            j.delete_piece = play.clearPiece;
            break;
        case EventKind::ScoreTotal:
            j.puzzle_score = play.score;
            break;
        case EventKind::BombTickets:
            break;
    }
    return j;
}

bool Send(const eventJson& record) {
    ServerConnection* server = platform::FindObjectOfType<ServerConnection>();
    if (server == nullptr) {
        // Finish ignores the result, so this log line is the only trace of a dropped report.
        platform::Log("Event report not sent: no server connection");
        return false;
    }
    server->SetEventData(record);
    return true;
}

}  // namespace PuzzleEventReport
