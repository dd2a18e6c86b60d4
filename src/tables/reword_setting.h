#pragma once
// Score rewards: one reward entry (EventStatus), a table of them (RewordSetting), and the loader
// of the tables in resources/Tables (format in resources/Tables/README.md).
#include <optional>
#include <string>
#include <vector>

#include "platform/resources.h"

enum class rewordType { Heart = 0, ScoreUp = 1, ComboUp = 2, Ticket = 3, Story = 4, CG = 5, Icon = 6 };

/// One reward entry.
struct EventStatus {
    int _eventId = 0;         // unique across all tables; 0 = not tracked
    int _necessaryScore = 0;  // reached when the score is at least this
    std::string rewordText;
    rewordType _rewordType = rewordType::Heart;
    float value = 0;
    bool playFlag = false;
    platform::Sprite image;
};

/// A reward table: its entries in display order (ascending thresholds).
struct RewordSetting {
    std::vector<EventStatus> events;
};

/// Which table of a heroine.
enum class RewardTableKind { Sum = 0, High = 1 };

namespace RewardTables {

/// Resource path of a heroine's table ("Tables/Reward_rupina_High"), empty for a heroine number
/// outside 1 to 3.
std::string PathOf(int heroine, RewardTableKind kind);
/// Reads a table from its text; `fileName` names it in errors. On failure returns nothing and
/// puts "file:line: what" into `error`.
std::optional<RewordSetting> Parse(const std::string& text, const std::string& fileName, std::string* error);
/// Reads the table at a resource path (without extension; ".tsv" is added).
std::optional<RewordSetting> Load(const std::string& resourcePath, std::string* error);
/// The tables of one kind indexed by heroine number (index 0 empty). A table that is missing or
/// malformed is logged with its file and line and left empty.
std::vector<RewordSetting> LoadAll(RewardTableKind kind);
/// Checks that no reward id is used twice across the tables; false with the two places in `error`.
bool CheckUniqueIds(const std::vector<std::pair<std::string, RewordSetting>>& tables, std::string* error);

}  // namespace RewardTables
