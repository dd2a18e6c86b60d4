#include "puzzle/puzzle_sound.h"

#include <algorithm>

#include "platform/log.h"
#include "shell/const.h"

namespace PuzzleSound {
namespace {
std::vector<Played> g_history;

// NOTE: until the resident sound manager is there, the default puzzle sound set (one chain sound
// and its clear sound) is used and nothing is heard; the requests are kept in the history.
void Forward(const std::string& name, float pitch) {
    if (g_history.size() > 200000) g_history.clear();
    g_history.push_back({name, pitch});
}
}  // namespace

void PlaySe(const std::string& name, float pitch) {
    Forward(name, pitch);
}

void PlayBgm() {}

void PlayChainSounds(float pitch) {
    Forward(Const::SE_PUZZLE_CHAIN, pitch);
}

void PlayClearSounds() {
    Forward(Const::SE_PUZZLE_DEL_MARK, 1.0f);
}

const std::vector<Played>& History() {
    return g_history;
}
void ClearHistory() {
    g_history.clear();
}
int CountOf(const std::string& name) {
    return static_cast<int>(
        std::count_if(g_history.begin(), g_history.end(), [&](const Played& p) { return p.name == name; }));
}

}  // namespace PuzzleSound
