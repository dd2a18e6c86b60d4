#pragma once
// The saved record as people read it: the three id maps (stored as encoded texts) expanded to
// objects of id to true/false, and each stored date-time also shown as a local time. `game-save
// decode` prints this form and `game --drive`'s dump carries it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace save_readable {

/// The encoded map members and the names of their readable form.
inline constexpr std::pair<const char*, const char*> kMapMembers[] = {
    {"rewordGetSaved", "RewordGetSaved"},
    {"iconGetIds", "IconGetIds"},
    {"eventRewordGets", "EventRewordGets"},
};
/// Members holding a stored date-time text.
inline constexpr const char* kDateTimeMembers[] = {"SaveDateTime", "getPlamiumTicketTime",
                                                   "getRankingItemTime"};
/// Suffix of the local-time members added beside them (for reading only).
inline constexpr std::string_view kLocalSuffix = "_local";

/// The readable form of a record's JSON members. A map text that cannot be read is kept as stored
/// and named in `problems`.
nlohmann::ordered_json Readable(const nlohmann::ordered_json& record,
                                std::vector<std::string>* problems = nullptr);

/// A stored date-time as a local time text: "never", "not stored" or "unreadable" where it is not one.
std::string LocalText(const nlohmann::ordered_json& stored);

}  // namespace save_readable
