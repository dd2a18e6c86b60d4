#include "puzzle/puzzle_event_report.h"

#include "online/server_connection.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace PuzzleEventReport {

std::optional<eventJson> Build(const Figures& f) {
    if (f.kind < 1 || f.kind > 7 || f.kind == 2) return std::nullopt;
    eventJson j;
    j.event_id = f.eventId;
    j.kind = f.kind;
    switch (f.kind) {
        case 1:
            j.grimblot_count = f.blockerVanishCount;
            break;
        case 3:
            j.select_character = f.heroine;
            j.select_chara_score = f.score;
            break;
        case 4:
            j.user_name = f.userName;
            j.user_id = f.userId;
            j.max_combo = f.maxCombo;
            break;
        case 5:
            j.user_name = f.userName;
            j.user_id = f.userId;
            j.delete_piece = f.clearPiece;
            break;
        case 6:
            j.delete_piece = f.clearPiece;
            break;
        case 7:
            j.puzzle_score = f.score;
            break;
        default:
            break;
    }
    return j;
}

bool Send(const eventJson& record) {
    ServerConnection* server = platform::FindObjectOfType<ServerConnection>();
    if (server == nullptr) {
        platform::Log("Event report not sent: no server connection");
        return false;
    }
    server->SetEventData(record);
    return true;
}

}  // namespace PuzzleEventReport
