#pragma once
// Stored preferences: int, float and string values by key, persisted as "prefs.json" in the data
// directory. A key that was never written reads as 0, 0.0 or "". A write takes effect at once for
// every read; the file is written in batches: by Save (the engine calls it on pause, on a scene
// change and at exit) and by Tick, at most once a second while there is something to write.
// Reads never write. The values belong to the running game (a service of the current engine).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace platform::Prefs {

int GetInt(const std::string& key, int defaultValue = 0);
float GetFloat(const std::string& key, float defaultValue = 0.0f);
std::string GetString(const std::string& key, const std::string& defaultValue = "");
void SetInt(const std::string& key, int value);
void SetFloat(const std::string& key, float value);
void SetString(const std::string& key, const std::string& value);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
/// Writes the values to the file now if any changed since the last write.
void Save();
/// Once a frame with the real time in seconds: writes pending changes when the last write is at
/// least a second old.
void Tick(double realSeconds);
/// True while changes wait to be written.
bool HasUnsavedChanges();
/// Number of times the file has been written since this game started.
int64_t SaveCount();
/// Writes pending changes, then forgets the values in memory so the next access reads the file
/// again (a new data directory).
void Reload();
/// Every stored value by key, as plain JSON (int, float or string).
nlohmann::ordered_json AllValues();
/// Path of the preferences file.
std::string FilePath();

}  // namespace platform::Prefs
