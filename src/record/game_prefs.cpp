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

int SelectCharactor() {
    int v = platform::Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR);
    if (v == 0) {
        StoreInt(PrefKeys::PP_SELECT_CHARACTOR, 1);
        v = 1;
    }
    return v;
}

void SetSelectCharactor(int chara) {
    StoreInt(PrefKeys::PP_SELECT_CHARACTOR, chara);
}

platform::DateTime HeartTime() {
    std::string text = platform::Prefs::GetString(PrefKeys::PP_HEART_TIME);
    if (!text.empty()) {
        if (auto t = platform::DateTime::FromBinaryText(text))
            return t->Kind() == platform::DateTimeKind::Local ? *t : t->ToLocalTime();
    }
    platform::DateTime now = platform::DateTime::Now();
    SetHeartTime(now);
    return now;
}

void SetHeartTime(platform::DateTime t) {
    StoreString(PrefKeys::PP_HEART_TIME, t.ToBinaryText());
}

}  // namespace GamePrefs
