/*
 * Copies the rows of the server's list replies into records of text members. A table for each
 * record type pairs JSON names with members, and ReadRow walks that table for one row. The JsonRow
 * specialisations only choose the table; json_list::WrapperFromJson calls them row by row and
 * drops the whole list when one returns false.
 */
#include "protocol/server_records.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Ties a JSON name to a pointer to member, so one loop can fill any record whose members are
// strings.
template <typename T>
struct Field {
    const char* name;
    std::string T::*member;
};

const Field<RankingItemData> kRankingFields[] = {
    {"score_time", &RankingItemData::score_time}, {"user_name", &RankingItemData::user_name},
    {"score", &RankingItemData::score},           {"character_id", &RankingItemData::character_id},
    {"ranking", &RankingItemData::ranking},       {"icon_id", &RankingItemData::icon_id},
};
const Field<savedataClass> kSaveFields[] = {{"savedata", &savedataClass::savedata}};
const Field<EventDataJson> kEventFields[] = {
    {"event_id", &EventDataJson::event_id},
    {"kind", &EventDataJson::kind},
    {"icon_id", &EventDataJson::icon_id},
    {"name", &EventDataJson::name},
    {"description", &EventDataJson::description},
    {"event_start_day", &EventDataJson::event_start_day},
    {"event_end_day", &EventDataJson::event_end_day},
    {"reword_start_day", &EventDataJson::reword_start_day},
    {"reword_end_day", &EventDataJson::reword_end_day},
    {"rupina_score", &EventDataJson::rupina_score},
    {"nerika_score", &EventDataJson::nerika_score},
    {"yunon_score", &EventDataJson::yunon_score},
    {"event_value", &EventDataJson::event_value},
    {"user_name", &EventDataJson::user_name},
    {"user_id", &EventDataJson::user_id},
    {"pre_flag", &EventDataJson::pre_flag},
    {"end_flag", &EventDataJson::end_flag},
};
const Field<EventGetTicketCountModel> kTicketFields[] = {{"ticket", &EventGetTicketCountModel::ticket}};

}  // namespace

namespace {
// N is deduced from the table, so a new member needs only a new table entry.
template <typename T, size_t N>
bool ReadRow(const nlohmann::json& row, const Field<T> (&fields)[N], T& out) {
    for (const Field<T>& f : fields) {
        auto it = row.find(f.name);
        // Only an array or object fails the row. A missing or null member passes, and Read then
        // leaves the default; the number 12 arrives as the text "12".
        if (it != row.end() && (it->is_array() || it->is_object())) return false;
        json_list::Read(row, f.name, out.*f.member);
    }
    return true;
}
}  // namespace

bool json_list::JsonRow<RankingItemData>::Read(const nlohmann::json& row, RankingItemData& out) {
    return ReadRow(row, kRankingFields, out);
}
bool json_list::JsonRow<savedataClass>::Read(const nlohmann::json& row, savedataClass& out) {
    return ReadRow(row, kSaveFields, out);
}
bool json_list::JsonRow<EventDataJson>::Read(const nlohmann::json& row, EventDataJson& out) {
    return ReadRow(row, kEventFields, out);
}
bool json_list::JsonRow<EventGetTicketCountModel>::Read(const nlohmann::json& row,
                                                        EventGetTicketCountModel& out) {
    return ReadRow(row, kTicketFields, out);
}
