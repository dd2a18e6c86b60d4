/*
 * Fills lists of text-only records from JSON replies and writes one play report back out as JSON.
 * Each record type has a constant table that pairs JSON member names with pointers to its string
 * members. The FromJson overloads pick the table for their type and leave the parsing to ReadList,
 * which expects an object with a "list" array, the form ListFromJson builds around a reply body.
 */
#include "online/server_records.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The member pointer is typed to std::string, so a table row for a field of another type does not
// compile.
template <typename T>
struct Field {
    const char* name;
    std::string T::*member;
};

/// A text member: strings as they are, numbers and booleans as their text, null as empty.
bool ReadText(const json& v, std::string* out) {
    if (v.is_string()) {
        *out = v.get<std::string>();
    } else if (v.is_number_integer() || v.is_number_float()) {
        *out = v.dump();
    } else if (v.is_boolean()) {
        *out = v.get<bool>() ? "true" : "false";
    } else if (v.is_null()) {
        out->clear();
    } else {
        // Arrays and objects are refused, which makes ReadList reject the whole reply.
        return false;
    }
    return true;
}

// N is deduced from the table, so adding a row needs no count changed elsewhere.
template <typename T, size_t N>
bool ReadList(const std::string& text, const Field<T> (&fields)[N], Wrapper<T>* out) {
    // With the third argument false, malformed text gives a discarded value instead of an
    // exception.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return false;
    out->list.clear();
    auto list = root.find("list");
    // An empty array is a valid reply with no rows; a missing "list" is a failure.
    if (list == root.end() || !list->is_array()) return false;
    for (const json& item : *list) {
        if (!item.is_object()) return false;
        T record;
        for (const Field<T>& f : fields) {
            auto it = item.find(f.name);
            // An absent member keeps its empty default: {"score":120,"ranking":null} gives score
            // "120" and leaves the other fields empty.
            if (it != item.end() && !ReadText(*it, &(record.*f.member))) return false;
        }
        out->list.push_back(std::move(record));
    }
    return true;
}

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

std::string eventJson::ToJson() const {
    // The ordered type writes members in the order they are assigned below; plain json would sort
    // them by name.
    nlohmann::ordered_json j;
    j["event_id"] = event_id;
    j["kind"] = kind;
    j["grimblot_count"] = grimblot_count;
    j["select_character"] = select_character;
    j["select_chara_score"] = select_chara_score;
    j["user_name"] = user_name;
    j["max_combo"] = max_combo;
    j["delete_piece"] = delete_piece;
    j["puzzle_score"] = puzzle_score;
    j["user_id"] = user_id;
    // NOTE: a name that is not valid UTF-8 is sent with replacement characters rather than failing.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool FromJson(const std::string& text, Wrapper<RankingItemData>* out) {
    return ReadList(text, kRankingFields, out);
}
bool FromJson(const std::string& text, Wrapper<savedataClass>* out) {
    return ReadList(text, kSaveFields, out);
}
bool FromJson(const std::string& text, Wrapper<EventDataJson>* out) {
    return ReadList(text, kEventFields, out);
}
bool FromJson(const std::string& text, Wrapper<EventGetTicketCountModel>* out) {
    return ReadList(text, kTicketFields, out);
}
