/*
 * Keeps the selected heroine and the heart time in the platform's preferences; reading either one
 * while it is unset stores a default first, so a getter can write.
 */
#include "shell/game_prefs.h"

#include "platform/prefs.h"

namespace GamePrefs {

int SelectCharactor() {
    int v = platform::Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR);
    if (v == 0) {
        platform::Prefs::SetInt(PrefKeys::PP_SELECT_CHARACTOR, 1);
        v = 1;
    }
    return v;
}

void SetSelectCharactor(int chara) {
    platform::Prefs::SetInt(PrefKeys::PP_SELECT_CHARACTOR, chara);
}

platform::DateTime HeartTime() {
    std::string text = platform::Prefs::GetString(PrefKeys::PP_HEART_TIME);
    if (!text.empty()) {
        // Text that does not parse falls through and is replaced by the current time, just like an
        // empty entry.
        if (auto t = platform::DateTime::FromBinaryText(text))
            return t->Kind() == platform::DateTimeKind::Local ? *t : t->ToLocalTime();
    }
    platform::DateTime now = platform::DateTime::Now();
    SetHeartTime(now);
    return now;
}

void SetHeartTime(platform::DateTime t) {
    platform::Prefs::SetString(PrefKeys::PP_HEART_TIME, t.ToBinaryText());
}

}  // namespace GamePrefs
