#pragma once
// The daily missions: their ids, and the table of what each one asks and shows
// (resources/Tables/DailyMissions.tsv, format in resources/Tables/README.md).
#include <optional>
#include <string>
#include <vector>

/// The daily missions' ids, as the saved record keeps them (never renumber).
namespace DailyMissionId {
/// Reported for a chain row that is no mission's kind; no mission has it.
inline constexpr int NONE = 0;
/// Pieces of one kind cleared in a chain: the twelve coloured kinds, motif by motif (Flower,
/// Heart, Ribbon, Pencil), each Blue, Green, Red.
inline constexpr int FIRST_PIECE_KIND = 1;
inline constexpr int LAST_PIECE_KIND = 12;
inline constexpr int WILDCARD = 13;
/// Pieces cleared in a play, counted at its end.
inline constexpr int CLEARED_PIECES = 14;
inline constexpr int BOMB_USED = 15;
/// The cumulative score with heroine 1, 2 or 3 (ids 16 to 18).
inline constexpr int RUPINA_SCORE = 16;
inline constexpr int NERIKA_SCORE = 17;
inline constexpr int YUNON_SCORE = 18;
inline constexpr int BLOCKER_CLEARED = 19;
inline constexpr int HAPPENING = 20;
inline constexpr int PLAY_STARTED = 21;
inline constexpr int GAUGE_FILLED = 22;
/// The id of the score mission of heroine h (1 to 3), NONE for any other number.
constexpr int HeroineScore(int h) {
    return h >= 1 && h <= 3 ? RUPINA_SCORE + h - 1 : NONE;
}
}  // namespace DailyMissionId

/// One mission of the table: what the home screen's mission window shows for its id.
struct DailyMission {
    int id = 0;
    /// The picture's resource path.
    std::string picture;
    /// What the mission asks; empty for id 0 (no mission).
    std::string text;
};

struct DailyMissionTable {
    /// Number of mission ids (1 to 22; 0 is no mission).
    static constexpr int MISSION_KINDS = 23;
    /// Resource path of the table (".tsv" is added).
    static constexpr const char* PATH = "Tables/DailyMissions";

    /// By id, 0 to 22.
    std::vector<DailyMission> missions;

    /// Reads a table from its text; `fileName` names it in errors. On failure returns nothing and
    /// puts "file:line: what" into `error`.
    static std::optional<DailyMissionTable> Parse(const std::string& text, const std::string& fileName,
                                                  std::string* error);
    /// Reads the table at a resource path (without extension).
    static std::optional<DailyMissionTable> Load(const std::string& resourcePath, std::string* error);
    /// The game's table, read once; empty (no missions) with the reason in the log when it is
    /// missing or malformed.
    static const DailyMissionTable& Instance();

    /// The text of a mission id; empty for an id without one.
    const std::string& TextOf(int id) const;
};
