#pragma once
// The fields of a ranking entry (SetRanking) beyond the ones every server knows.

namespace protocol {

/// The play record of the entry's play: base64 of its binary form (puzzle/play_record.h). A server
/// that does not know the field takes the entry without it.
inline constexpr const char* kPlayRecordField = "playRecord";

}  // namespace protocol
