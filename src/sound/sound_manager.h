#pragma once
// The resident sound manager on "Manager": music, sound effects and heroine voices through three
// channels, the stored volumes and the player's music and chain-sound choices. Music and effects
// are loaded once from "Audio/BGM" and "Audio/SE" and addressed by name; voices are loaded on
// demand from "Audio/Voice/". Every clip stays 16-bit and plays from its file mapped into memory.
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

/// A chain-and-clear sound pair the player can choose for the puzzle.
struct PlayPuzzleSESetting {
    /// Effect played when a piece joins a chain.
    std::string chain;
    /// Effect played when a piece is cleared. NOTE: named `delete_` because `delete` is a keyword.
    std::string delete_;
};

class SoundManager : public platform::Component {
  public:
    /// Entry 0 of seSetList, always present.
    static constexpr const char* DEFAULT_CHAIN_SE = "small-bell02";
    static constexpr const char* DEFAULT_DELETE_SE = "freeze10";

    /// Master factor applied on top of each channel's stored volume.
    float volume = 1.0f;
    /// Further chain-and-clear pairs (set in the scene), offered after entry 0 of seSetList.
    std::vector<PlayPuzzleSESetting> playPuzzleSESettings;
    /// Every clip of "Audio/BGM" and "Audio/SE", sorted by file name (stored choices index them).
    std::vector<platform::AudioClipPtr> bgm;
    std::vector<platform::AudioClipPtr> se;
    /// The voice clip loaded last (none when the last one was missing).
    platform::AudioClipPtr voice;
    /// Outputs of the voice and music channels (set in the scene); the voice group's mixer holds
    /// the heroine snapshots.
    platform::AudioMixerGroup voiceAudioMixer;
    platform::AudioMixerGroup musicAudioMixer;
    /// The voice mixer state per heroine number (1 to 3; entry 0 unused), set in the scene.
    std::vector<platform::AudioMixerSnapshot> charaxterVoiceMixerSnapshots;
    std::map<std::string, int> bgmIndex;
    std::map<std::string, int> seIndex;
    platform::AudioSource bgmAudioSource;
    platform::AudioSource seAudioSource;
    platform::AudioSource voiceAudioSource;
    /// The chain-and-clear pairs the player chooses from: each a single entry, chain clip name to
    /// clear clip name.
    std::vector<std::map<std::string, std::string>> seSetList;

    /// The sound manager on the resident object "Manager", or nullptr when there is none.
    static SoundManager* Find();

    /// Creates the channels, loads the clips, applies the stored volumes and builds seSetList.
    void Awake() override;

    /// Loops music `index` (clamped into the loaded music) from its beginning.
    void PlayBgm(int index);
    void PlayBgmByName(const std::string& name);
    /// Stops the music and takes its clip off the channel.
    void StopBgm();
    /// Stops the music but keeps its clip, for StartBGMAd after a video advertisement.
    void StopBGMAd();
    /// Starts the kept music clip again from its beginning.
    void StartBGMAd();
    /// Plays effect `index` (clamped) once; effects overlap. The pitch (1 = normal) is the effect
    /// channel's, so it also applies to effects still sounding.
    void PlaySe(int index, float pitch = 1.0f);
    void PlaySeByName(const std::string& name, float pitch = 1.0f);
    /// Index of the clip of that name; an unknown name is logged and gives 0.
    int GetBgmIndex(const std::string& name);
    int GetSeIndex(const std::string& name);
    /// Plays the voice "Audio/Voice/" + name in the selected heroine's voice colour, replacing the
    /// voice that is playing. A heroine without a snapshot or a missing file is logged and plays
    /// nothing.
    void PlayVoiceByName(const std::string& name);

    /// Stored volumes (0 to 1). Until the first-play set-up is done, reading one stores 1.0 and
    /// resets its choice (music: the clip "Puzzle"; effects and voices: 0) before returning it.
    float bgmVolume();
    float seVolume();
    float voiceVolume();
    /// Store the volume (clamped to 0 to 1) and apply it to the channel at once. A setting is
    /// written only when its value changes; playing a sound never writes one.
    void setBgmVolume(float value);
    void setSeVolume(float value);
    void setVoiceVolume(float value);
    /// Stored choices: index into bgm, index into seSetList, and the voice choice.
    int bgmSelect() const;
    void setBgmSelect(int value);
    int seSelect() const;
    void setSeSelect(int value);
    int voiceSelect() const;
    void setVoiceSelect(int value);

    /// seSetList[seSelect], with a stored choice outside the list read as the nearest entry.
    const std::map<std::string, std::string>& SelectedSeSet() const;

  private:
    float Loudness(float stored) const;
    /// The stored volume under `key` as a sound plays it (1.0 before the first-play set-up).
    float PlayingVolume(const char* key) const;
};
