/*
 * Writes preferences only when they change and keeps the heroine choice from staying unset. The
 * three Store functions compare with what is stored before they write.
 */
#include "record/game_prefs.h"

#include "platform/prefs.h"

namespace GamePrefs {

void StoreInt(const std::string& key, int value) {
    if (!platform::Prefs::HasKey(key) || platform::Prefs::GetInt(key, value + 1) != value)
        platform::Prefs::SetInt(key, value);
}

void StoreFloat(const std::string& key, float value) {
    if (!platform::Prefs::HasKey(key) || platform::Prefs::GetFloat(key, value + 1.0f) != value)
        platform::Prefs::SetFloat(key, value);
}

void StoreString(const std::string& key, const std::string& value) {
    if (!platform::Prefs::HasKey(key) || platform::Prefs::GetString(key, value + "?") != value)
        platform::Prefs::SetString(key, value);
}

int SelectedHeroine() {
    int v = platform::Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR);
    if (v == 0) {
        // The 1 is stored as well as returned, so code that reads the key directly finds the same
        // heroine.
        StoreInt(PrefKeys::PP_SELECT_CHARACTOR, 1);
        v = 1;
    }
    return v;
}

void SetSelectedHeroine(int chara) {
    StoreInt(PrefKeys::PP_SELECT_CHARACTOR, chara);
}

}  // namespace GamePrefs
