/*
 * Plays the game's music, effects and voices through three audio sources, one for each kind, and
 * keeps their volumes and choices in the preferences. Awake loads the music and effect clips and
 * indexes them by name; voices are loaded from file each time one is played. Playing by name turns
 * the name into an index and then shares the path of playing by index. Each play reads its stored
 * volume again and scales it by the master `volume`.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "tables/const.h"

namespace {

// The manager's log messages.
constexpr const char* kUnknownBgm = "指定された名前のBGMファイルが存在しません。";
constexpr const char* kUnknownSe = "指定された名前のSEファイルが存在しません。";
constexpr const char* kMissingSnapshot =
    "VoiceのSnapShotsの設定が足りません。SoundManagerに追加設定してください";
constexpr const char* kMissingVoice = "Voiceファイルが存在しません。：";

constexpr const char* kBgmFolder = "Audio/BGM";
constexpr const char* kSeFolder = "Audio/SE";
constexpr const char* kVoiceFolder = "Audio/Voice/";

// The folder in the first resource root that has it (generated clips come before the sources').
std::string ResolveFolder(const std::string& folder) {
    // The first root that has the folder supplies all of its clips; roots are not merged. The
    // error code keeps an unreadable root from throwing, so it just counts as not having the
    // folder.
    for (const std::string& root : platform::Resources::SearchRoots()) {
        std::error_code ec;
        const std::string dir = root + "/" + folder;
        if (std::filesystem::is_directory(dir, ec)) return dir;
    }
    return {};
}

// `emplace` keeps the first entry, so of two clips with the same name the one with the lower index
// is found.
std::map<std::string, int> IndexByName(const std::vector<platform::AudioClipPtr>& clips) {
    std::map<std::string, int> index;
    for (size_t i = 0; i < clips.size(); ++i) index.emplace(clips[i]->name, static_cast<int>(i));
    return index;
}

// Needs a count of at least 1, because with 0 the upper bound would be -1, below the lower one;
// callers check for an empty list first. With 3 clips, index 7 becomes 2 and -1 becomes 0.
int Clamp(int index, size_t count) {
    return std::clamp(index, 0, static_cast<int>(count) - 1);
}

// NaN would pass through `std::clamp` unchanged, so anything not finite becomes 0; that includes
// positive infinity, which turns silent and not full.
float StoredVolume(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

SoundManager* SoundManager::Find() {
    if (!platform::Engine::HasCurrent()) return nullptr;
    return platform::FindObjectOfType<SoundManager>();
}

void SoundManager::Awake() {
    platform::AudioMixer mixer = gameObject()->engine().audioMixer();
    bgmAudioSource = mixer.CreateSource();
    seAudioSource = mixer.CreateSource();
    voiceAudioSource = mixer.CreateSource();
    voiceAudioSource.setOutputAudioMixerGroup(voiceAudioMixer);
    bgmAudioSource.setOutputAudioMixerGroup(musicAudioMixer);

    if (std::string dir = ResolveFolder(kBgmFolder); !dir.empty()) bgm = platform::LoadAllClips(dir, true);
    if (std::string dir = ResolveFolder(kSeFolder); !dir.empty()) se = platform::LoadAllClips(dir, true);
    // The indexes must exist before the volumes are read below: on a record whose `firstPlay` is
    // unset, bgmVolume() looks up the puzzle music here to store it as the choice.
    bgmIndex = IndexByName(bgm);
    seIndex = IndexByName(se);

    bgmAudioSource.setVolume(Loudness(bgmVolume()));
    seAudioSource.setVolume(Loudness(seVolume()));
    voiceAudioSource.setVolume(Loudness(voiceVolume()));

    // Entry 0 is the default pair and the configured pairs follow from 1, so the stored choice 0
    // means the default sounds.
    seSetList.clear();
    seSetList.push_back({{DEFAULT_CHAIN_SE, DEFAULT_DELETE_SE}});
    for (const PlayPuzzleSESetting& pair : playPuzzleSESettings)
        seSetList.push_back({{pair.chain, pair.delete_}});
}

// A stored 0.5 under a master `volume` of 0.8 plays at 0.4; preferences hold the unscaled value.
float SoundManager::Loudness(float stored) const {
    return stored * volume;
}

float SoundManager::PlayingVolume(const char* key) const {
    // NOTE: the same value the volume property gives, without its first-play reset: a sound
    // played reads the settings and never writes them.
    return SaveData::Instance().firstPlay ? platform::Prefs::GetFloat(key) : 1.0f;
}

// Music -----------------------------------------------------------------------------------------

void SoundManager::PlayBgm(int index) {
    if (bgm.empty()) return;
    bgmAudioSource.setClip(bgm[Clamp(index, bgm.size())]);
    bgmAudioSource.setLoop(true);
    bgmAudioSource.setVolume(Loudness(PlayingVolume(PrefKeys::PP_BGM_VOLUME)));
    bgmAudioSource.Play();
}

void SoundManager::PlayBgmByName(const std::string& name) {
    PlayBgm(GetBgmIndex(name));
}

// Also drops the clip, unlike StopBGMAd, which leaves it in place for StartBGMAd to play again
// with the same loop and volume settings.
void SoundManager::StopBgm() {
    bgmAudioSource.Stop();
    bgmAudioSource.setClip(nullptr);
}

void SoundManager::StopBGMAd() {
    bgmAudioSource.Stop();
}

void SoundManager::StartBGMAd() {
    bgmAudioSource.Play();
}

// Effects ---------------------------------------------------------------------------------------

void SoundManager::PlaySe(int index, float pitch) {
    if (se.empty()) return;
    // The pitch belongs to the one source all effects share, so it is set on every call; otherwise
    // the last effect's pitch would carry over.
    seAudioSource.setPitch(pitch);
    seAudioSource.setVolume(Loudness(PlayingVolume(PrefKeys::PP_SE_VOLUME)));
    seAudioSource.PlayOneShot(se[Clamp(index, se.size())]);
}

void SoundManager::PlaySeByName(const std::string& name, float pitch) {
    PlaySe(GetSeIndex(name), pitch);
}

// An unknown name is logged and answered with 0, so PlayBgmByName then plays the first clip, if
// there is one. GetSeIndex does the same for effects.
int SoundManager::GetBgmIndex(const std::string& name) {
    if (auto it = bgmIndex.find(name); it != bgmIndex.end()) return it->second;
    platform::Log(kUnknownBgm);
    return 0;
}

int SoundManager::GetSeIndex(const std::string& name) {
    if (auto it = seIndex.find(name); it != seIndex.end()) return it->second;
    platform::Log(kUnknownSe);
    return 0;
}

// Voices ----------------------------------------------------------------------------------------

void SoundManager::PlayVoiceByName(const std::string& name) {
    // NOTE: read as SelectedHeroine() reads it (unset is 1) without storing the 1: a voice
    // played never writes the settings.
    int chara = platform::Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR);
    if (chara == 0) chara = 1;
    // The heroine's number is the index into the snapshots, so the list needs an entry for it;
    // without one the voice is not played at all.
    if (chara < 0 || chara >= static_cast<int>(charaxterVoiceMixerSnapshots.size())) {
        platform::Log(kMissingSnapshot);
        return;
    }
    // The same snapshot is passed twice with weights 0 and 1, so the whole weight falls on this
    // heroine's settings, and the transition time of 0 applies them without a blend.
    const platform::AudioMixerSnapshot snapshot = charaxterVoiceMixerSnapshots[chara];
    const std::array<platform::AudioMixerSnapshot, 2> snapshots{snapshot, snapshot};
    const std::array<float, 2> weights{0.0f, 1.0f};
    if (voiceAudioMixer) voiceAudioMixer.audioMixer().TransitionToSnapshots(snapshots, weights, 0.0f);

    const std::string path = kVoiceFolder + name;
    const std::string file = platform::Resources::Resolve(path + ".wav");
    // Cleared first, so that a missing file and a failed load both end at the check below and the
    // previous line is not played in its place.
    voice = nullptr;
    if (!file.empty()) {
        std::string why;
        voice = platform::LoadAudioClip(file, &why, true);
        if (!voice) platform::Log("Audio: " + why);
    }
    if (!voice) {
        platform::Log(kMissingVoice + path);
        return;
    }
    voiceAudioSource.setVolume(Loudness(PlayingVolume(PrefKeys::PP_VOICE_VOLUME)));
    voiceAudioSource.setClip(voice);
    voiceAudioSource.Play();
    voiceAudioSource.setLoop(false);
}

// Stored volumes and choices --------------------------------------------------------------------

float SoundManager::bgmVolume() {
    // Until `firstPlay` is set, each read puts the stored volume back to 1 and chooses the puzzle
    // music, if that clip was loaded. seVolume and voiceVolume reset theirs likewise, with choice
    // 0. Code that must not write settings uses PlayingVolume.
    if (!SaveData::Instance().firstPlay) {
        GamePrefs::StoreFloat(PrefKeys::PP_BGM_VOLUME, 1.0f);
        if (auto it = bgmIndex.find(Const::BGM_PUZZLE); it != bgmIndex.end()) setBgmSelect(it->second);
    }
    return platform::Prefs::GetFloat(PrefKeys::PP_BGM_VOLUME);
}

float SoundManager::seVolume() {
    if (!SaveData::Instance().firstPlay) {
        GamePrefs::StoreFloat(PrefKeys::PP_SE_VOLUME, 1.0f);
        setSeSelect(0);
    }
    return platform::Prefs::GetFloat(PrefKeys::PP_SE_VOLUME);
}

float SoundManager::voiceVolume() {
    if (!SaveData::Instance().firstPlay) {
        GamePrefs::StoreFloat(PrefKeys::PP_VOICE_VOLUME, 1.0f);
        setVoiceSelect(0);
    }
    return platform::Prefs::GetFloat(PrefKeys::PP_VOICE_VOLUME);
}

// The source gets the scaled loudness at once while the preferences get the plain value, so the
// master `volume` is not multiplied in twice when it is read back.
void SoundManager::setBgmVolume(float value) {
    value = StoredVolume(value);
    bgmAudioSource.setVolume(Loudness(value));
    GamePrefs::StoreFloat(PrefKeys::PP_BGM_VOLUME, value);
}

void SoundManager::setSeVolume(float value) {
    value = StoredVolume(value);
    seAudioSource.setVolume(Loudness(value));
    GamePrefs::StoreFloat(PrefKeys::PP_SE_VOLUME, value);
}

void SoundManager::setVoiceVolume(float value) {
    value = StoredVolume(value);
    voiceAudioSource.setVolume(Loudness(value));
    GamePrefs::StoreFloat(PrefKeys::PP_VOICE_VOLUME, value);
}

int SoundManager::bgmSelect() const {
    return platform::Prefs::GetInt(PrefKeys::PP_BGM_SELECT);
}
void SoundManager::setBgmSelect(int value) {
    GamePrefs::StoreInt(PrefKeys::PP_BGM_SELECT, value);
}
int SoundManager::seSelect() const {
    return platform::Prefs::GetInt(PrefKeys::PP_SE_SELECT);
}
void SoundManager::setSeSelect(int value) {
    GamePrefs::StoreInt(PrefKeys::PP_SE_SELECT, value);
}
int SoundManager::voiceSelect() const {
    return platform::Prefs::GetInt(PrefKeys::PP_VOICE_SELECT);
}
void SoundManager::setVoiceSelect(int value) {
    GamePrefs::StoreInt(PrefKeys::PP_VOICE_SELECT, value);
}

// The result refers to an entry of `seSetList`, so it must not be held across Awake, which
// rebuilds the list.
const std::map<std::string, std::string>& SoundManager::SelectedSeSet() const {
    // NOTE: a stored choice can outlive the pairs it pointed at (a build that offers fewer pairs);
    // reading it as the nearest pair keeps the puzzle's sounds instead of indexing past the list.
    static const std::map<std::string, std::string> kDefault{{DEFAULT_CHAIN_SE, DEFAULT_DELETE_SE}};
    // Covers a call before Awake has filled the list, which Clamp could not handle.
    if (seSetList.empty()) return kDefault;
    return seSetList[Clamp(seSelect(), seSetList.size())];
}
