#pragma once
// Every sound the play asks for goes through here, so that the play reaches the sound manager
// in one place. The names are the clip names of "Audio/SE" and "Audio/BGM".
#include <string>
#include <vector>

namespace PuzzleSound {

struct Played {
    std::string name;
    float pitch = 1;
};

/// Plays an effect by name.
void PlaySe(const std::string& name, float pitch = 1.0f);
/// Starts the music chosen in the menu.
void PlayBgm();
/// The chain sounds of the selected puzzle sound set, at that pitch.
void PlayChainSounds(float pitch);
/// The clear sounds of the selected puzzle sound set.
void PlayClearSounds();

/// The effects the running game asked for since the last ClearHistory, oldest first (music not
/// included). A play being verified asks for none.
const std::vector<Played>& History();
void ClearHistory();
/// How often `name` was asked for since the last ClearHistory.
int CountOf(const std::string& name);

}  // namespace PuzzleSound
