#pragma once
// A play's event report (SetEventData, form field "eventJson"): the record both the game and the
// game server read and write. Written as JSON with these member names, in this order.
#include <cstdint>
#include <string>

namespace protocol {

/// The form field that carries the report.
inline constexpr const char* kEventReportField = "eventJson";

/// The report's member names, in the order they are written.
namespace report_field {
inline constexpr const char* kEventId = "event_id";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kGrimblotCount = "grimblot_count";
inline constexpr const char* kSelectCharacter = "select_character";
inline constexpr const char* kSelectCharaScore = "select_chara_score";
inline constexpr const char* kUserName = "user_name";
inline constexpr const char* kMaxCombo = "max_combo";
inline constexpr const char* kDeletePiece = "delete_piece";
inline constexpr const char* kPuzzleScore = "puzzle_score";
inline constexpr const char* kUserId = "user_id";
}  // namespace report_field

struct eventJson {
    int64_t event_id = 0;
    /// The event's kind on the wire (EventKind); the server refuses a number that is no kind.
    int kind = 0;
    int64_t grimblot_count = 0;
    int64_t select_character = 0;
    int64_t select_chara_score = 0;
    std::string user_name;
    int64_t max_combo = 0;
    int64_t delete_piece = 0;
    int64_t puzzle_score = 0;
    std::string user_id;

    /// Compact JSON text, members in declared order. A name that is not valid UTF-8 is written
    /// with replacement characters rather than failing.
    std::string ToJson() const;
};

}  // namespace protocol
