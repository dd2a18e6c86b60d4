#include "platform/prefs.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/write_behind.h"

namespace platform::Prefs {
namespace {
using nlohmann::json;

struct Store {
    bool loaded = false;
    bool dirty = false;
    std::string dir;
    json values = json::object();  // key -> {"i": int} | {"f": float} | {"s": string}
};
Store g_store;
double g_lastWrite = -1e300;  // real seconds of the last write by Tick
int64_t g_saves = 0;

void Persist() {
    if (!g_store.loaded || !g_store.dirty) return;
    g_store.dirty = false;
    ++g_saves;
    auto failed = [](const std::string& why) { Log("prefs: " + why); };
    std::string err;
    if (!WriteWholeFileAtomicSoon(g_store.dir + "/prefs.json", g_store.values.dump(), FileAccess::Private,
                                  &err, failed))
        failed(err);
}

Store& Loaded() {
    if (g_store.loaded && g_store.dir == DataDirectory()) return g_store;
    Persist();  // what was written for the former data directory goes there
    g_store = Store{};
    g_store.loaded = true;
    g_store.dir = DataDirectory();
    FlushBackgroundWrites();  // the file as last written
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

const json* Entry(const std::string& key, const char* type) {
    Store& s = Loaded();
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_object()) return nullptr;
    auto v = it->find(type);
    return v == it->end() ? nullptr : &*v;
}

void Put(const std::string& key, const char* type, json value) {
    Store& s = Loaded();
    json entry{{type, std::move(value)}};
    auto it = s.values.find(key);
    if (it != s.values.end() && *it == entry) return;  // unchanged: nothing to write
    s.values[key] = std::move(entry);
    s.dirty = true;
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
    if (Loaded().values.erase(key) > 0) g_store.dirty = true;
}
void DeleteAll() {
    Loaded().values = json::object();
    g_store.dirty = true;
}
void Save() {
    Persist();
}
void Tick(double realSeconds) {
    if (!g_store.dirty || realSeconds - g_lastWrite < 1.0) return;
    g_lastWrite = realSeconds;
    Persist();
}
bool HasUnsavedChanges() {
    return g_store.loaded && g_store.dirty;
}
int64_t SaveCount() {
    return g_saves;
}
void Reload() {
    Persist();
    g_store = Store{};
    g_lastWrite = -1e300;
}

}  // namespace platform::Prefs
