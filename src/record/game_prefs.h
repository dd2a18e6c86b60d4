#pragma once
// The keys of the stored preferences and the rules of the ones that have one (the hearts' two
// are in record/hearts.h).
#include <string>

#include "platform/date_time.h"

namespace PrefKeys {
inline constexpr const char* PP_BGM_VOLUME = "PP_BGM_VOLUME";
inline constexpr const char* PP_SE_VOLUME = "PP_SE_VOLUME";
inline constexpr const char* PP_VOICE_VOLUME = "PP_VOICE_VOLUME";
inline constexpr const char* PP_BGM_SELECT = "PP_BGM_SELECT";
inline constexpr const char* PP_SE_SELECT = "PP_SE_SELECT";
inline constexpr const char* PP_VOICE_SELECT = "PP_VOICE_SELECT";
inline constexpr const char* PP_SELECT_CHARACTOR = "PP_SELECT_CHARACTOR";
inline constexpr const char* PP_TODAY_HIGH_SCORE = "PP_TODAY_HIGH_SCORE";
inline constexpr const char* PP_GAME_EVENT_ID = "PP_GAME_EVENT_ID";
inline constexpr const char* PP_GAME_EVENT_KIND = "PP_GAME_EVENT_KIND";
inline constexpr const char* PP_GAME_EVENT_SPECIAL_REWORD = "PP_GAME_EVENT_SPECIAL_REWORD";
}  // namespace PrefKeys

namespace GamePrefs {
/// Store a value only when it differs from the stored one (or none is stored): reading a setting
/// and putting back what it holds writes nothing.
void StoreInt(const std::string& key, int value);
void StoreFloat(const std::string& key, float value);
void StoreString(const std::string& key, const std::string& value);

/// The selected heroine, 1 to 3; an unset (0) value is written back as 1.
int SelectedHeroine();
void SetSelectedHeroine(int chara);
}  // namespace GamePrefs
