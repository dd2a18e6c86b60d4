#include "puzzle/puzzle_event_report.h"

#include "platform/log.h"

namespace PuzzleEventReport {
namespace {
std::optional<nlohmann::ordered_json> g_last;
}

std::optional<nlohmann::ordered_json> Build(const Figures& f) {
    if (f.kind < 1 || f.kind > 7 || f.kind == 2) return std::nullopt;
    nlohmann::ordered_json j;
    j["event_id"] = f.eventId;
    j["kind"] = f.kind;
    switch (f.kind) {
        case 1: j["grimblot_count"] = f.blockerVanishCount; break;
        case 3:
            j["select_character"] = f.heroine;
            j["select_chara_score"] = f.score;
            break;
        case 4:
            j["user_name"] = f.userName;
            j["user_id"] = f.userId;
            j["max_combo"] = f.maxCombo;
            break;
        case 5:
            j["user_name"] = f.userName;
            j["user_id"] = f.userId;
            j["delete_piece"] = f.clearPiece;
            break;
        case 6: j["delete_piece"] = f.clearPiece; break;
        case 7: j["puzzle_score"] = f.score; break;
        default: break;
    }
    return j;
}

// NOTE: the resident server client comes with the online feature; until then the report is kept
// and logged.
void Send(const nlohmann::ordered_json& record) {
    g_last = record;
    platform::Log("Event report: " + record.dump());
}

const std::optional<nlohmann::ordered_json>& LastSent() { return g_last; }
void ResetStatics() { g_last.reset(); }

}  // namespace PuzzleEventReport
