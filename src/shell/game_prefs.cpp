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

void SetSelectCharactor(int chara) { platform::Prefs::SetInt(PrefKeys::PP_SELECT_CHARACTOR, chara); }

}  // namespace GamePrefs
