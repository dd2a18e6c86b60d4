/*
 * Passes the play's sound requests on to the sound manager and keeps a list of the effects asked
 * for. Effects go through Forward, which notes the name and pitch before it looks for a manager,
 * so the history fills up even when nothing can be heard. Music goes straight to the manager and
 * leaves no entry.
 */
#include "puzzle/puzzle_sound.h"

#include <algorithm>
#include <map>

#include "flow/play_session.h"
#include "platform/engine.h"
#include "sound/sound_manager.h"

namespace PuzzleSound {
namespace {
// What one running game played (a service of its engine).
struct SoundHistory {
    std::vector<Played> played;
};

std::vector<Played>& GameHistory() {
    return platform::Game().Service<SoundHistory>().played;
}

// A play being verified is not heard.
bool Silent() {
    return !platform::Engine::HasCurrent() || PlaySession::Current().verifying;
}

void Forward(const std::string& name, float pitch) {
    if (Silent()) return;
    std::vector<Played>& history = GameHistory();
    // The list is emptied as a whole once it holds 200001 entries, so CountOf then starts again
    // from the new one.
    if (history.size() > 200000) history.clear();
    history.push_back({name, pitch});
    if (SoundManager* sound = SoundManager::Find()) sound->PlaySeByName(name, pitch);
}

// The selected chain-and-clear set; the default pair without a sound manager.
std::map<std::string, std::string> SelectedSet() {
    if (SoundManager* sound = SoundManager::Find()) return sound->SelectedSeSet();
    return {{SoundManager::DEFAULT_CHAIN_SE, SoundManager::DEFAULT_DELETE_SE}};
}
}  // namespace

void PlaySe(const std::string& name, float pitch) {
    Forward(name, pitch);
}

void PlayBgm() {
    if (Silent()) return;
    if (SoundManager* sound = SoundManager::Find()) sound->PlayBgm(sound->bgmSelect());
}

void PlayChainSounds(float pitch) {
    if (Silent()) return;
    for (const auto& [chain, clear] : SelectedSet()) Forward(chain, pitch);
}

void PlayClearSounds() {
    if (Silent()) return;
    for (const auto& [chain, clear] : SelectedSet()) Forward(clear, 1.0f);
}

const std::vector<Played>& History() {
    return GameHistory();
}

void ClearHistory() {
    GameHistory().clear();
}

int CountOf(const std::string& name) {
    const std::vector<Played>& history = GameHistory();
    return static_cast<int>(
        std::count_if(history.begin(), history.end(), [&](const Played& p) { return p.name == name; }));
}

}  // namespace PuzzleSound
