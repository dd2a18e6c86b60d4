#pragma once
// Reading the server's list replies: a JSON array of row objects becomes a list of records.
//
// A row type T is read by a specialisation of json_list::JsonRow<T> that copies the members it
// knows:
//
//     template <> struct json_list::JsonRow<RankingItemData> {
//         static void Read(const nlohmann::json& row, RankingItemData& out) {
//             json_list::Read(row, "ranking", out.ranking);
//             json_list::Read(row, "score", out.score);
//         }
//     };
//
// Members missing from a row keep their defaults and members the record does not know are
// ignored. Nothing here throws: a body that is not an array of objects gives an empty list and
// reports the failure. A class that reads lists names its own Wrapper and ListFromJson after these
// (DialogSetting::Wrapper, DialogSetting::ListFromJson), so they live in a namespace of their own.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace json_list {

/// The one-field record a list reply is read into.
template <typename T>
struct Wrapper {
    std::vector<T> list;
};

/// How one row object is copied into a T; specialise it for every row type.
template <typename T>
struct JsonRow;

/// Text member: a string as it is, a number or a boolean as its JSON text; other kinds are skipped.
inline void Read(const nlohmann::json& row, const char* name, std::string& out) {
    auto it = row.find(name);
    if (it == row.end()) return;
    if (it->is_string()) {
        out = it->get_ref<const std::string&>();
    } else if (it->is_number() || it->is_boolean()) {
        out = it->dump();
    }
}

/// Integer member: an integral number, or a text holding a whole decimal number in range.
inline void Read(const nlohmann::json& row, const char* name, int& out) {
    auto it = row.find(name);
    if (it == row.end()) return;
    if (it->is_number_unsigned()) {
        unsigned long long v = it->get<unsigned long long>();
        if (v <= INT32_MAX) out = static_cast<int>(v);
    } else if (it->is_number_integer()) {
        long long v = it->get<long long>();
        if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<int>(v);
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty()) return;
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(s.c_str(), &end, 10);
        if (errno == 0 && end != nullptr && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX)
            out = static_cast<int>(v);
    }
}

/// Decimal member: a number, or a text holding a finite decimal number ("." as the point).
inline void Read(const nlohmann::json& row, const char* name, double& out) {
    auto it = row.find(name);
    if (it == row.end()) return;
    if (it->is_number()) {
        out = it->get<double>();
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty()) return;
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        if (end != nullptr && *end == '\0' && std::isfinite(v)) out = v;
    }
}

/// Flag member: a boolean, or the text "1"/"true" (true) and "0"/"false" (false).
inline void Read(const nlohmann::json& row, const char* name, bool& out) {
    auto it = row.find(name);
    if (it == row.end()) return;
    if (it->is_boolean()) {
        out = it->get<bool>();
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "1" || s == "true") out = true;
        if (s == "0" || s == "false") out = false;
    }
}

/// Reads a list reply into `out` (rows appended in order). False, with `out` left empty, when the
/// text is not JSON, not an array, or holds anything other than objects.
template <typename T>
bool WrapperFromJson(std::string_view json, Wrapper<T>& out) {
    out.list.clear();
    // NOTE: the body is parsed as it is instead of being pasted into "{ \"list\": " + body + "}":
    // the rows are the same for every array, and a body cannot add members of its own to the
    // wrapper.
    nlohmann::json body = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded() || !body.is_array()) return false;
    for (const auto& row : body)
        if (!row.is_object()) return false;
    out.list.reserve(body.size());
    for (const auto& row : body) {
        T record{};
        // A row reader may return false for a row it cannot take (then the whole reply fails).
        if constexpr (std::is_same_v<decltype(JsonRow<T>::Read(row, record)), bool>) {
            if (!JsonRow<T>::Read(row, record)) {
                out.list.clear();
                return false;
            }
        } else {
            JsonRow<T>::Read(row, record);
        }
        out.list.push_back(std::move(record));
    }
    return true;
}

/// The rows of a JSON array reply. A body that is not an array of row objects gives an empty list;
/// `ok` (when given) says whether the body was read.
template <typename T>
std::vector<T> ListFromJson(std::string_view json, bool* ok = nullptr) {
    Wrapper<T> wrapper;
    bool read = WrapperFromJson(json, wrapper);
    if (ok != nullptr) *ok = read;
    return std::move(wrapper.list);
}

}  // namespace json_list
