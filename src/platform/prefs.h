#pragma once
// Stored preferences: int, float and string values by key, persisted as "prefs.json" in the data
// directory. A key that was never written reads as 0, 0.0 or "". Every write is saved at once.
#include <nlohmann/json.hpp>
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
/// Forgets the values in memory so the next access reads the file again (a new data directory).
void Reload();
/// Every stored value by key, as plain JSON (int, float or string).
nlohmann::ordered_json AllValues();
/// Path of the preferences file.
std::string FilePath();

}  // namespace platform::Prefs
