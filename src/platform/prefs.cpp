/*
 * Keeps the settings of the running game as one JSON object in memory and writes it to a file in
 * batches. Reads and writes go through Loaded, which fetches the file on first use or when the
 * data directory has changed. Setters only mark the values dirty; Save, Tick, Reload and the end
 * of the store pass them to Persist, which queues the write.
 */
#include "platform/prefs.h"

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/write_behind.h"

namespace platform::Prefs {
namespace {
using nlohmann::json;

struct Values {
    bool loaded = false;
    bool dirty = false;
    std::string dir;
    json values = json::object();  // key -> {"i": int} | {"f": float} | {"s": string}
};

void Persist(Values& v) {
    if (!v.loaded || !v.dirty) return;
    v.dirty = false;
    auto failed = [](const std::string& why) { Log("prefs: " + why); };
    std::string err;
    if (!WriteWholeFileAtomicSoon(v.dir + "/prefs.json", v.values.dump(), FileAccess::Private, &err, failed))
        failed(err);
}

// The settings of one running game (a service of its engine).
struct Store {
    Store() = default;
    // A copy would write the same values to the same file again when it is destroyed.
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // What is still unwritten when the game ends goes to its file.
    ~Store() { Persist(current); }
    Values current;
    // Far enough in the past that the first Tick with a change may write, wherever the clock
    // starts.
    double lastWrite = -1e300;  // real seconds of the last write by Tick
    int64_t saves = 0;
};

Store& TheStore() {
    return Engine::Current().Service<Store>();
}

void Persist() {
    Store& store = TheStore();
    // Counted first, because the call below clears dirty.
    if (store.current.loaded && store.current.dirty) ++store.saves;
    Persist(store.current);
}

Values& Loaded() {
    Values& v = TheStore().current;
    if (v.loaded && v.dir == DataDirectory()) return v;
    // This must come before v is replaced: it still needs the old directory and the old values.
    Persist();  // what was written for the former data directory goes there
    v = Values{};
    v.loaded = true;
    v.dir = DataDirectory();
    // The write queued just above, or an earlier one, may not have reached the disk yet, and
    // reading now could bring back older values.
    FlushBackgroundWrites();  // the file as last written
    if (auto text = ReadWholeFile(FilePath())) {
        // With false as the last argument a syntax error throws nothing and gives a value that is
        // not an object.
        json j = json::parse(*text, nullptr, false);
        if (j.is_object()) {
            v.values = std::move(j);
        } else {
            // Valid JSON of another shape, such as [1, 2], ends here too. The values stay empty
            // and not dirty, so prefs.json itself is replaced only after a setting changes.
            Log("prefs.json is unreadable; using default settings (the file is kept as prefs.json.bad)");
            WriteWholeFileAtomic(FilePath() + ".bad", *text);
        }
    }
    return v;
}

// Returns a pointer into the stored values, good only until they next change. A key stored under
// another type gives null, so GetFloat on a key set by SetInt yields the default.
const json* Entry(const std::string& key, const char* type) {
    Values& s = Loaded();
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_object()) return nullptr;
    auto v = it->find(type);
    return v == it->end() ? nullptr : &*v;
}

void Put(const std::string& key, const char* type, json value) {
    Values& s = Loaded();
    json entry{{type, std::move(value)}};
    auto it = s.values.find(key);
    if (it != s.values.end() && *it == entry) return;  // unchanged: nothing to write
    // The whole entry is replaced, so a key holds one type at a time: SetFloat after SetInt drops
    // the integer.
    s.values[key] = std::move(entry);
    s.dirty = true;
}
}  // namespace

nlohmann::ordered_json AllValues() {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, entry] : Loaded().values.items()) {
        if (!entry.is_object() || entry.empty()) continue;
        // Strips the type tag: {"i": 3} comes out as 3.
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
    // Accepts whole numbers as well, so a hand-written {"f": 2} reads as 2.0, while GetInt refuses
    // 2.5.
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
    Values& v = Loaded();
    // Erasing an absent key changes nothing and causes no write.
    if (v.values.erase(key) > 0) v.dirty = true;
}
void DeleteAll() {
    Values& v = Loaded();
    v.values = json::object();
    v.dirty = true;
}
void Save() {
    Persist();
}
void Tick(double realSeconds) {
    Store& store = TheStore();
    // With a write by Tick at 10.0, a change at 10.4 waits until 11.0. Save does not move
    // lastWrite, so it never delays a Tick.
    if (!store.current.dirty || realSeconds - store.lastWrite < 1.0) return;
    store.lastWrite = realSeconds;
    Persist();
}
bool HasUnsavedChanges() {
    // Looks at the store directly, so that asking does not load the file.
    const Values& v = TheStore().current;
    return v.loaded && v.dirty;
}
int64_t SaveCount() {
    return TheStore().saves;
}
void Reload() {
    // Pending changes go out first, or the reset below would lose them.
    Persist();
    Store& store = TheStore();
    store.current = Values{};
    store.lastWrite = -1e300;
}

}  // namespace platform::Prefs
