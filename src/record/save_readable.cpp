/*
 * Builds the readable form by walking a record's members in order and writing a new object, so the
 * input is left untouched. Map texts are decoded through SaveData::Deserialize and renamed; other
 * members are copied as they are, and the date-time ones also get a text from LocalText.
 */
#include "record/save_readable.h"

#include <cstdint>
#include <map>
#include <optional>

#include "platform/date_time.h"
#include "record/save_data.h"

namespace save_readable {

std::string LocalText(const nlohmann::ordered_json& stored) {
    // Some writers put an empty object where they could not express a date-time, so it counts as
    // absent, not as unreadable.
    if (stored.is_object() && stored.empty()) return "not stored";
    std::optional<platform::DateTime> t;
    if (stored.is_string()) t = platform::DateTime::FromBinaryText(stored.get<std::string>());
    if (stored.is_number_integer()) t = platform::DateTime::FromBinary(stored.get<std::int64_t>());
    if (!t) return "unreadable";
    if (*t == platform::DateTime::MinValue()) return "never";
    return t->ToLocalTime().ToString();
}

nlohmann::ordered_json Readable(const nlohmann::ordered_json& record, std::vector<std::string>* problems) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [name, value] : record.items()) {
        const char* expanded = nullptr;
        for (const auto& [raw, readable] : kMapMembers)
            if (name == raw) expanded = readable;
        if (expanded != nullptr && value.is_string()) {
            std::string why;
            // An empty text is a map never stored: it becomes {} without a decoding attempt, which
            // would be reported as a problem if it failed.
            auto map = value.get<std::string>().empty()
                           ? std::optional<std::map<std::int32_t, bool>>(std::map<std::int32_t, bool>{})
                           : SaveData::Deserialize(value.get<std::string>(), &why);
            if (map) {
                nlohmann::ordered_json ids = nlohmann::ordered_json::object();
                for (const auto& [id, owned] : *map) ids[std::to_string(id)] = owned;
                out[expanded] = ids;
                continue;
            }
            // A failed decode falls through to the copy below, so the encoded text stays under its
            // stored name.
            if (problems != nullptr)
                problems->push_back(name + " cannot be read (" + why + "); shown as stored");
        }
        out[name] = value;
        for (const char* dt : kDateTimeMembers)
            if (name == dt) out[name + std::string(kLocalSuffix)] = LocalText(value);
    }
    return out;
}

}  // namespace save_readable
