/*
 * Turns a play's report into JSON text by filling an object member by member and dumping it on one
 * line.
 */
#include "protocol/event_report.h"

#include <nlohmann/json.hpp>

namespace protocol {

std::string eventJson::ToJson() const {
    namespace f = report_field;
    // Plain nlohmann::json would sort the members by name; ordered_json keeps the order of the
    // assignments below.
    nlohmann::ordered_json j;
    j[f::kEventId] = event_id;
    j[f::kKind] = kind;
    j[f::kGrimblotCount] = grimblot_count;
    j[f::kSelectCharacter] = select_character;
    j[f::kSelectCharaScore] = select_chara_score;
    j[f::kUserName] = user_name;
    j[f::kMaxCombo] = max_combo;
    j[f::kDeletePiece] = delete_piece;
    j[f::kPuzzleScore] = puzzle_score;
    j[f::kUserId] = user_id;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace protocol
