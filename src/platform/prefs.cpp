#include "platform/prefs.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"

namespace platform::Prefs {
namespace {
using nlohmann::json;

struct Store {
    bool loaded = false;
    std::string dir;
    json values = json::object();  // key -> {"i": int} | {"f": float} | {"s": string}
};
Store g_store;

Store& Loaded() {
    if (g_store.loaded && g_store.dir == DataDirectory()) return g_store;
    g_store = Store{};
    g_store.loaded = true;
    g_store.dir = DataDirectory();
    if (auto text = ReadWholeFile(FilePath())) {
        json j = json::parse(*text, nullptr, false);
        if (j.is_object()) {
            g_store.values = std::move(j);
        } else {
            Log("prefs.json is unreadable; using default settings (the file is kept as prefs.json.bad)");
            WriteWholeFileAtomic(FilePath() + ".bad", *text);
        }
    }
    return g_store;
}

void Persist() {
    std::string err;
    if (!WriteWholeFileAtomic(FilePath(), g_store.values.dump(), &err)) Log("prefs: " + err);
}

const json* Entry(const std::string& key, const char* type) {
    Store& s = Loaded();
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_object()) return nullptr;
    auto v = it->find(type);
    return v == it->end() ? nullptr : &*v;
}

void Put(const std::string& key, const char* type, json value) {
    Store& s = Loaded();
    s.values[key] = json{{type, std::move(value)}};
    Persist();
}
}  // namespace

nlohmann::ordered_json AllValues() {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, entry] : Loaded().values.items()) {
        if (!entry.is_object() || entry.empty()) continue;
        out[key] = entry.begin().value();
    }
    return out;
}

std::string FilePath() {
    return DataDirectory() + "/prefs.json";
}

int GetInt(const std::string& key, int def) {
    const json* v = Entry(key, "i");
    return v != nullptr && v->is_number_integer() ? v->get<int>() : def;
}
float GetFloat(const std::string& key, float def) {
    const json* v = Entry(key, "f");
    return v != nullptr && v->is_number() ? v->get<float>() : def;
}
std::string GetString(const std::string& key, const std::string& def) {
    const json* v = Entry(key, "s");
    return v != nullptr && v->is_string() ? v->get<std::string>() : def;
}
void SetInt(const std::string& key, int value) {
    Put(key, "i", value);
}
void SetFloat(const std::string& key, float value) {
    Put(key, "f", value);
}
void SetString(const std::string& key, const std::string& value) {
    Put(key, "s", value);
}
bool HasKey(const std::string& key) {
    return Loaded().values.contains(key);
}
void DeleteKey(const std::string& key) {
    Loaded().values.erase(key);
    Persist();
}
void DeleteAll() {
    Loaded().values = json::object();
    Persist();
}
void Reload() {
    g_store = Store{};
}

}  // namespace platform::Prefs
