#pragma once
// The records the game server sends and the play report the game sends, with the list reader:
// a list reply is read by wrapping it as "{ \"list\": " + body + "}" into a Wrapper<T>.
#include <optional>
#include <string>
#include <vector>

#include "protocol/event_report.h"
#include "protocol/wrapper.h"

/// One ranking row (GetRanking). Every field is text as the server sends it.
struct RankingItemData {
    std::string score_time;
    std::string user_name;
    std::string score;
    std::string character_id;
    std::string ranking;
    std::string icon_id;
};

/// A stored backup (GetSaveData): the enciphered saved record.
struct savedataClass {
    std::string savedata;
};

/// The current event (GetEventData).
struct EventDataJson {
    std::string event_id;
    std::string kind;
    std::string icon_id;
    std::string name;
    std::string description;
    std::string event_start_day;
    std::string event_end_day;
    std::string reword_start_day;
    std::string reword_end_day;
    std::string rupina_score;
    std::string nerika_score;
    std::string yunon_score;
    std::string event_value;
    std::string user_name;
    std::string user_id;
    std::string pre_flag;
    std::string end_flag;
};

/// An event's ticket reward (GetEventReword).
struct EventGetTicketCountModel {
    std::string ticket;
};

/// A play's event report (SetEventData): the record of protocol/event_report.h, by its name.
using protocol::eventJson;

// How each reply row is read (members in the server's names; see server_records.cpp). A row
// whose member holds an array or object where text is expected makes the reply unreadable.
template <>
struct json_list::JsonRow<RankingItemData> {
    static bool Read(const nlohmann::json& row, RankingItemData& out);
};
template <>
struct json_list::JsonRow<savedataClass> {
    static bool Read(const nlohmann::json& row, savedataClass& out);
};
template <>
struct json_list::JsonRow<EventDataJson> {
    static bool Read(const nlohmann::json& row, EventDataJson& out);
};
template <>
struct json_list::JsonRow<EventGetTicketCountModel> {
    static bool Read(const nlohmann::json& row, EventGetTicketCountModel& out);
};

/// The one-field record a list reply is read into.
template <typename T>
using Wrapper = json_list::Wrapper<T>;

/// The rows of a list reply body (a JSON array of objects); nothing when it is not one.
template <typename T>
std::optional<std::vector<T>> ListFromJson(const std::string& body) {
    bool ok = false;
    std::vector<T> rows = json_list::ListFromJson<T>(body, &ok);
    if (!ok) return std::nullopt;
    return rows;
}
