#include "puzzle/puzzle_sound.h"

#include <algorithm>
#include <map>

#include "platform/engine.h"
#include "shell/play_session.h"
#include "shell/sound_manager.h"

namespace PuzzleSound {
namespace {
// The effects the running game's plays asked for.
struct History {
    std::vector<Played> played;
};

std::vector<Played>& PlayedList() {
    return platform::Game().Service<History>().played;
}

// A play being verified is not heard.
bool Silent() {
    return !platform::Engine::HasCurrent() || PlaySession::Current().verifying;
}

void Forward(const std::string& name, float pitch) {
    if (Silent()) return;
    std::vector<Played>& history = PlayedList();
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
    return PlayedList();
}

void ClearHistory() {
    if (platform::Engine::HasCurrent()) PlayedList().clear();
}

int CountOf(const std::string& name) {
    const std::vector<Played>& history = PlayedList();
    return static_cast<int>(
        std::count_if(history.begin(), history.end(), [&](const Played& p) { return p.name == name; }));
}

}  // namespace PuzzleSound
