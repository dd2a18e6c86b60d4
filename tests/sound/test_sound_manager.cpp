// The resident sound manager on the generated clips of the build, through the silent clock: names,
// clamping, the first-play volume rule, pitch and overlap of effects, the advertisement pause of
// the music, and voices with their snapshots.
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "support/harness.h"
#include "tables/const.h"

using namespace platform;

namespace {

// These three texts repeat what the manager logs and are matched literally, so a change of wording
// there has to be made here too. They report an unknown music name, an unknown effect name and too
// few voice snapshots.
constexpr const char* kUnknownBgm = "指定された名前のBGMファイルが存在しません。";
constexpr const char* kUnknownSe = "指定された名前のSEファイルが存在しません。";
constexpr const char* kMissingSnapshot =
    "VoiceのSnapShotsの設定が足りません。SoundManagerに追加設定してください";

// A short voice fixture: 0.25 s of a 220 Hz tone, written as a WAV under a resource root of its own.
class VoiceFixture {
  public:
    // Writes the files below Audio/Voice, the folder the manager puts in front of a voice name, so
    // "test-sound-manager/hello" reaches hello.wav here. The subfolder's name keeps these clips
    // apart from other voices.
    VoiceFixture() {
        AudioClip clip;
        clip.sampleRate = 44100;
        clip.channels = 1;
        // 44100 / 4 gives 11025 mono samples, a quarter of a second, with a peak of 0.5.
        for (int i = 0; i < clip.sampleRate / 4; ++i)
            clip.samples.push_back(
                0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 220.0 * i / 44100.0)));
        // Kept in seconds so that a test can wait just past the end of the voice.
        length = clip.length();
        const std::string folder = dir.path() + "/Audio/Voice/test-sound-manager";
        MakeDirectories(folder);
        for (const char* name : {"hello", "again"})
            WriteWholeFileAtomic(folder + "/" + name + ".wav", EncodeWav16(clip));
        // Starts like a WAV file but holds no usable sound, which gives the tests a voice that
        // exists on disk and still can't be loaded.
        WriteWholeFileAtomic(folder + "/broken.wav", "RIFF....WAVEjunk");
        Resources::AddSearchRoot(dir.path());
    }
    test::TempDir dir;
    double length = 0;
};

// Boots the real resident scene and then moves the sound on by advancing the mixer, not by
// stepping the game. That makes the output repeatable to the sample: a test plays something,
// advances a known number of frames, and compares what the channel sent with samples worked out
// from the clip itself.
class SoundManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.BootGame();
        h.Step();
        sound = SoundManager::Find();
        ASSERT_NE(sound, nullptr) << "the resident object carries the sound manager";
        ASSERT_FALSE(sound->bgm.empty()) << "the generated music is loaded from the build's resources";
        ASSERT_FALSE(sound->se.empty()) << "the generated effects are loaded from the build's resources";
        mixer = h.engine().audioMixer();
    }

    // Advances the silent clock by exactly `frames` sample frames.
    void Advance(int frames) { mixer.Advance(static_cast<double>(frames) / mixer.sampleRate()); }
    // For waits measured against clip lengths, where the exact frame doesn't matter; sample
    // comparisons use Advance.
    void AdvanceSeconds(double seconds) { mixer.Advance(seconds); }

    // The last `count` samples the channel sent to the left output.
    static std::vector<float> Tap(const AudioSource& source, int count) {
        // The size of the vector tells GetOutputData how many samples to give. Advancing n frames
        // right after a sound starts and then tapping n therefore yields its first n frames.
        std::vector<float> out(static_cast<size_t>(count));
        source.GetOutputData(out, 0);
        return out;
    }

    // Largest difference between the tap and `expected`.
    static float MaxDifference(const std::vector<float>& tap, const std::vector<float>& expected) {
        // Compares over the shorter of the two lengths and gives 0 when either is empty, so
        // callers must pass vectors of equal length for a small result to mean a match.
        float worst = 0;
        for (size_t i = 0; i < tap.size() && i < expected.size(); ++i)
            worst = std::max(worst, std::abs(tap[i] - expected[i]));
        return worst;
    }

    // What the channel sends for `clip` at pitch 1 over `count` output frames from output frame
    // `from` of the clip, times `gain`: the clip's left samples at the mixer's rate, linearly
    // interpolated.
    std::vector<float> ClipSamples(const AudioClip& clip, int from, int count, float gain) const {
        // Clip frames per output frame. With a 22050 Hz clip and a 44100 Hz mixer this is 0.5, so
        // output frame 3 lies at clip position 1.5, halfway between frames 1 and 2.
        const double step = static_cast<double>(clip.sampleRate) / mixer.sampleRate();
        auto at = [&](int64_t frame) {
            // Samples are interleaved, so frame times channels is the left one. Past the end it
            // gives silence, which also covers the i0 + 1 neighbour of the last frame.
            return frame < clip.frames() ? clip.sample(static_cast<size_t>(frame * clip.channels)) : 0.0f;
        };
        std::vector<float> out;
        for (int i = 0; i < count; ++i) {
            // Worked out afresh from the index, not summed step by step, so rounding doesn't build
            // up over a long run.
            const double position = (from + i) * step;
            const int64_t i0 = static_cast<int64_t>(position);
            const float t = static_cast<float>(position - static_cast<double>(i0));
            out.push_back((at(i0) + (at(i0 + 1) - at(i0)) * t) * gain);
        }
        return out;
    }

    // A sum of squares, not a mean: it grows with the number of samples, so a threshold belongs to
    // the tap length it was chosen for.
    static float Energy(const std::vector<float>& samples) {
        float sum = 0;
        for (float s : samples) sum += s * s;
        return sum;
    }

    // In the save data, firstPlay set to true means that the first play is over. Until then,
    // reading a volume gives 1.0 and puts the matching choice back, so tests that need stored
    // settings to stand call this first.
    void FinishFirstPlay() {
        SaveData::Instance().firstPlay = true;
        SaveData::Instance().Save();
    }

    test::Harness h;
    SoundManager* sound = nullptr;
    // Taken by value from the engine in SetUp, yet it works as a handle: advancing this copy moves
    // the manager's own channels. It isn't usable before SetUp has run.
    AudioMixer mixer;
};

TEST_F(SoundManagerTest, CreationLoadsBothFoldersInNameOrderAndRoutesTheChannels) {
    for (const auto* clips : {&sound->bgm, &sound->se}) {
        // Strictly less also rules out two clips of the same name. Starting at 1 keeps i - 1 in
        // range, and an empty list skips the loop.
        for (size_t i = 1; i < clips->size(); ++i)
            EXPECT_LT((*clips)[i - 1]->name, (*clips)[i]->name) << "clips are in stable name order at " << i;
    }
    // The maps are keyed by clip name, so a duplicate name would leave the map smaller than the
    // list.
    ASSERT_EQ(sound->bgmIndex.size(), sound->bgm.size()) << "one music index per clip";
    ASSERT_EQ(sound->seIndex.size(), sound->se.size()) << "one effect index per clip";
    for (size_t i = 0; i < sound->bgm.size(); ++i)
        EXPECT_EQ(sound->bgmIndex.at(sound->bgm[i]->name), static_cast<int>(i))
            << "music index of " << sound->bgm[i]->name;
    for (size_t i = 0; i < sound->se.size(); ++i)
        EXPECT_EQ(sound->seIndex.at(sound->se[i]->name), static_cast<int>(i))
            << "effect index of " << sound->se[i]->name;
    for (const char* name : {Const::BGM_TITLE, Const::BGM_HOME, Const::BGM_PUZZLE, Const::BGM_RESULT})
        EXPECT_EQ(sound->bgmIndex.count(name), 1u) << "music " << name << " is loaded";

    // Each entry is a map with a single pair: the key is the chain sound, the value the clear
    // sound. The order of entries matters because the stored effect choice is an index into this
    // list.
    const std::vector<std::map<std::string, std::string>> pairs{
        {{"small-bell02", "freeze10"}}, {{"chain-pop1", "clear-pop1"}}, {{"chain-harp1", "clear-harp1"}}};
    EXPECT_EQ(sound->seSetList, pairs)
        << "entry 0 is the bell and freeze pair, then the scene's pairs in order";
    // A name in the pairs that is no loaded effect would play clip 0 instead and log a message, so
    // both sides are looked up in the index.
    for (const auto& entry : sound->seSetList) {
        for (const auto& [chain, clear] : entry) {
            EXPECT_EQ(sound->seIndex.count(chain), 1u) << "chain sound " << chain << " is an effect clip";
            EXPECT_EQ(sound->seIndex.count(clear), 1u) << "clear sound " << clear << " is an effect clip";
        }
    }

    EXPECT_TRUE(sound->musicAudioMixer) << "the scene gives the music group";
    EXPECT_TRUE(sound->voiceAudioMixer) << "the scene gives the voice group";
    EXPECT_TRUE(sound->bgmAudioSource.outputAudioMixerGroup() == sound->musicAudioMixer)
        << "music goes to its group";
    EXPECT_TRUE(sound->voiceAudioSource.outputAudioMixerGroup() == sound->voiceAudioMixer)
        << "voices go to theirs";
    EXPECT_FALSE(sound->seAudioSource.outputAudioMixerGroup()) << "effects keep the default output";
    EXPECT_EQ(sound->charaxterVoiceMixerSnapshots.size(), 4u) << "a snapshot for each heroine number 0 to 3";
    EXPECT_EQ(SoundManager::Find(), sound) << "Find reaches the same component";
}

// No BootGame here, which is why this doesn't use the fixture: its SetUp boots the game.
TEST(SoundManagerFind, WithoutTheResidentObjectThereIsNone) {
    test::Harness h;
    EXPECT_EQ(SoundManager::Find(), nullptr) << "no \"Manager\" before the resident scene is built";
}

TEST_F(SoundManagerTest, UnknownNamesPlayClipZeroAndLogTheExactText) {
    FinishFirstPlay();
    h.log().Clear();
    EXPECT_EQ(sound->GetSeIndex("no-such-effect"), 0) << "unknown effect gives index 0";
    EXPECT_EQ(h.log().Count(kUnknownSe), 1) << "the effect message, once";
    EXPECT_EQ(sound->GetBgmIndex("NoSuchTune"), 0) << "unknown music gives index 0";
    EXPECT_EQ(h.log().Count(kUnknownBgm), 1) << "the music message, once";

    h.log().Clear();
    sound->PlaySeByName("no-such-effect", 1.0f);
    EXPECT_TRUE(h.log().Contains(kUnknownSe)) << "playing an unknown effect logs the message";
    // Exactly as many frames are advanced as are tapped below, so the tap starts at frame 0 of the
    // clip and can be compared sample by sample.
    Advance(512);
    EXPECT_LT(MaxDifference(Tap(sound->seAudioSource, 512), ClipSamples(*sound->se[0], 0, 512, 1.0f)), 1e-4f)
        << "the effect channel sounds exactly the first effect clip";

    sound->PlayBgmByName("NoSuchTune");
    EXPECT_TRUE(h.log().Contains(kUnknownBgm)) << "playing unknown music logs the message";
    EXPECT_EQ(sound->bgmAudioSource.clip(), sound->bgm[0]) << "unknown music plays the first music clip";
    EXPECT_TRUE(sound->bgmAudioSource.isPlaying()) << "and it sounds";

    h.log().Clear();
    sound->PlaySeByName(Const::SE_PUZZLE_BOMB, 1.0f);
    sound->PlayBgmByName(Const::BGM_HOME);
    EXPECT_TRUE(h.log().lines().empty()) << "known names log nothing";
    EXPECT_EQ(sound->bgmAudioSource.clip(), sound->bgm[sound->bgmIndex.at(Const::BGM_HOME)])
        << "a known name plays its clip";
}

TEST_F(SoundManagerTest, PlayBgmClampsTheIndexAndRestartsTheClip) {
    // Expected values are written relative to the number of loaded clips, so the table holds when
    // music is added. With 5 clips, the indexes 5, 12 and INT_MAX should come out as 4.
    const int count = static_cast<int>(sound->bgm.size());
    struct Case {
        int index;
        int expected;
        const char* what;
    };
    const Case cases[] = {{count, count - 1, "one past the end"},
                          {count + 7, count - 1, "far past the end"},
                          {INT_MAX, count - 1, "the largest int"},
                          {-1, 0, "minus one"},
                          {INT_MIN, 0, "the smallest int"},
                          {count - 1, count - 1, "the last"},
                          {1, 1, "an index inside"}};
    for (const Case& c : cases) {
        // Stopping takes the clip off the channel, so a clip left from the previous case can't
        // pass for the result of this one.
        sound->StopBgm();
        sound->PlayBgm(c.index);
        EXPECT_EQ(sound->bgmAudioSource.clip(), sound->bgm[c.expected]) << c.what;
        EXPECT_TRUE(sound->bgmAudioSource.loop()) << c.what << ": music loops";
        EXPECT_TRUE(sound->bgmAudioSource.isPlaying()) << c.what << ": music sounds";
    }

    sound->PlayBgm(0);
    // The first music clip has to be longer than this, or looping could bring the position back
    // below 1 second.
    AdvanceSeconds(1.5);
    EXPECT_GT(sound->bgmAudioSource.time(), 1.0) << "the music moved on";
    sound->PlayBgm(0);
    EXPECT_EQ(sound->bgmAudioSource.time(), 0.0) << "the same clip again starts from its beginning";
    // One second past the end of the clip, where a sound that didn't loop would have stopped.
    AdvanceSeconds(sound->bgm[0]->length() + 1.0);
    EXPECT_TRUE(sound->bgmAudioSource.isPlaying()) << "looping music outlasts its clip";

    sound->StopBgm();
    EXPECT_FALSE(sound->bgmAudioSource.isPlaying()) << "StopBgm stops the music";
    EXPECT_EQ(sound->bgmAudioSource.clip(), nullptr) << "StopBgm takes the clip off";
}

// Before the first play, reading a volume is not a plain read: it stores 1.0 and resets the choice
// that goes with that channel. The same steps are run on both sides of FinishFirstPlay, so the
// difference in result comes from that flag alone.
TEST_F(SoundManagerTest, BeforeTheFirstPlayVolumesReadAsOneAndResetTheirChoice) {
    const int puzzle = sound->bgmIndex.at(Const::BGM_PUZZLE);
    EXPECT_EQ(sound->bgmSelect(), puzzle) << "creation already chose the puzzle music";
    // Music resets to the puzzle clip, effects and voices to 0. If the puzzle clip sat at 0, the
    // music rule couldn't be told from the other two.
    ASSERT_NE(puzzle, 0) << "the fixture needs the puzzle music elsewhere than index 0";

    SoundManager& m = *sound;
    struct Case {
        // One row for each channel, with its setters and getters wrapped as functions so that a
        // single loop can run the same sequence over the three.
        const char* what;
        std::function<void(float)> set;
        std::function<float()> get;
        std::function<void(int)> setChoice;
        std::function<int()> getChoice;
        int resetChoice;
    };
    const Case cases[] = {
        {"music", [&](float v) { m.setBgmVolume(v); }, [&] { return m.bgmVolume(); },
         [&](int v) { m.setBgmSelect(v); }, [&] { return m.bgmSelect(); }, puzzle},
        {"effects", [&](float v) { m.setSeVolume(v); }, [&] { return m.seVolume(); },
         [&](int v) { m.setSeSelect(v); }, [&] { return m.seSelect(); }, 0},
        {"voices", [&](float v) { m.setVoiceVolume(v); }, [&] { return m.voiceVolume(); },
         [&](int v) { m.setVoiceSelect(v); }, [&] { return m.voiceSelect(); }, 0},
    };
    for (const Case& c : cases) {
        // The order counts: the choice is set and checked before the volume is read, because that
        // read is what resets it. Here 0.3 and 2 go in, and 1.0 and resetChoice come out.
        c.set(0.3f);
        c.setChoice(2);
        EXPECT_EQ(c.getChoice(), 2) << c.what << ": the choice is stored";
        EXPECT_FLOAT_EQ(c.get(), 1.0f) << c.what << ": the volume reads 1.0 before the first play";
        EXPECT_EQ(c.getChoice(), c.resetChoice) << c.what << ": reading the volume reset the choice";
    }
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::PP_BGM_VOLUME), 1.0f) << "the read stored 1.0";

    FinishFirstPlay();
    for (const Case& c : cases) {
        c.set(0.3f);
        c.setChoice(2);
        EXPECT_FLOAT_EQ(c.get(), 0.3f) << c.what << ": after the first play the stored volume stands";
        EXPECT_EQ(c.getChoice(), 2) << c.what << ": and so does the choice";
    }
    EXPECT_FLOAT_EQ(sound->bgmAudioSource.volume(), 0.3f) << "setting a volume applies it to the channel";

    sound->setSeVolume(1.7f);
    EXPECT_FLOAT_EQ(sound->seVolume(), 1.0f) << "a volume above 1 is stored as 1";
    sound->setSeVolume(-0.5f);
    EXPECT_FLOAT_EQ(sound->seVolume(), 0.0f) << "a negative volume is stored as 0";
    sound->setSeVolume(NAN);
    EXPECT_FLOAT_EQ(sound->seVolume(), 0.0f) << "a volume that is not a number is stored as 0";
}

TEST_F(SoundManagerTest, PlayingSoundsWritesNoSettingsAndOnlyAChangeIsWritten) {
    // Settings are written in batches: a store that changes a value leaves a change waiting, and
    // with the file removed, writing what waits brings it back.
    for (bool firstPlayDone : {false, true}) {
        const std::string when = firstPlayDone ? "after the first play" : "before the first play";
        if (firstPlayDone) FinishFirstPlay();
        // Set to what the getter gives in this phase. Before the first play a stored value other
        // than 1.0 would be rewritten at the next read, and the test would take that for a write
        // caused by playing.
        sound->setSeVolume(firstPlayDone ? 0.5f : 1.0f);
        GamePrefs::SelectedHeroine();  // an unset heroine is stored as 1 at its first read
        // Saving first settles what is still waiting; then the file is removed, so that its return
        // later shows that something new was written.
        Prefs::Save();
        std::filesystem::remove(Prefs::FilePath());
        // Pitches run from 1.0 to 1.38 over the 20 plays, as in a growing chain, so a store of the
        // pitch or volume per effect would be caught.
        for (int i = 0; i < 20; ++i) sound->PlaySeByName(Const::SE_PUZZLE_CHAIN, 1.0f + 0.02f * i);
        sound->PlayBgmByName(Const::BGM_PUZZLE);
        sound->PlayVoiceByName("missing-voice");
        EXPECT_FALSE(Prefs::HasUnsavedChanges()) << when << ": playing sounds changed the settings";
        EXPECT_FLOAT_EQ(sound->seAudioSource.volume(), firstPlayDone ? 0.5f : 1.0f)
            << when << ": the effect still plays at its volume";

        // The result is dropped on purpose: the call is made for what a read may store.
        sound->seVolume();
        sound->setSeVolume(sound->seVolume());
        sound->setBgmSelect(sound->bgmSelect());
        GamePrefs::SetSelectedHeroine(GamePrefs::SelectedHeroine());
        EXPECT_FALSE(Prefs::HasUnsavedChanges()) << when << ": storing the same values changed the settings";
        Prefs::Save();
        EXPECT_FALSE(FileExists(Prefs::FilePath())) << when << ": nothing was written";

        // 0.25 differs from both 1.0 and 0.5, so it counts as a change in either pass.
        sound->setSeVolume(0.25f);
        EXPECT_TRUE(Prefs::HasUnsavedChanges()) << when << ": a changed volume waits to be written";
        Prefs::Save();
        EXPECT_TRUE(FileExists(Prefs::FilePath())) << when << ": and is written";
        // Read from the settings directly, because seVolume() would put 1.0 back before the first
        // play.
        EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::PP_SE_VOLUME), 0.25f) << when;
    }
}

// The settings have to be stored before the manager is created, so this boots by itself instead of
// using the fixture.
TEST(SoundManagerCreation, AfterTheFirstPlayTheStoredVolumesAndChoicesApply) {
    test::Harness h;
    // Without this flag the volumes below would read as 1.0 and the choices would be reset.
    SaveData::Instance().firstPlay = true;
    SaveData::Instance().Save();
    Prefs::SetFloat(PrefKeys::PP_BGM_VOLUME, 0.4f);
    Prefs::SetFloat(PrefKeys::PP_SE_VOLUME, 0.6f);
    Prefs::SetFloat(PrefKeys::PP_VOICE_VOLUME, 0.2f);
    // Both choices differ from their reset values, the puzzle clip for music and 0 for effects, so
    // a reset during creation would show.
    Prefs::SetInt(PrefKeys::PP_BGM_SELECT, 0);
    Prefs::SetInt(PrefKeys::PP_SE_SELECT, 2);
    h.BootGame();
    h.Step();
    SoundManager* sound = SoundManager::Find();
    ASSERT_NE(sound, nullptr) << "the resident sound manager";
    EXPECT_FLOAT_EQ(sound->bgmAudioSource.volume(), 0.4f) << "music channel at the stored volume";
    EXPECT_FLOAT_EQ(sound->seAudioSource.volume(), 0.6f) << "effect channel at the stored volume";
    EXPECT_FLOAT_EQ(sound->voiceAudioSource.volume(), 0.2f) << "voice channel at the stored volume";
    EXPECT_EQ(sound->bgmSelect(), 0) << "the music choice was kept";
    EXPECT_EQ(sound->seSelect(), 2) << "the sound-pair choice was kept";
}

TEST_F(SoundManagerTest, EffectiveLoudnessIsTheStoredVolumeTimesTheMasterFactor) {
    FinishFirstPlay();
    // The master factor is a plain field, so it is set before the setter that multiplies it in:
    // 0.6 x 0.5 gives 0.3 for effects, and 0.8 x 0.5 gives 0.4 for music.
    sound->volume = 0.5f;
    sound->setSeVolume(0.6f);
    EXPECT_FLOAT_EQ(sound->seAudioSource.volume(), 0.3f)
        << "setting the effect volume applies volume x master";
    sound->setBgmVolume(0.8f);
    sound->PlayBgm(0);
    EXPECT_FLOAT_EQ(sound->bgmAudioSource.volume(), 0.4f) << "music plays at volume x master";

    const AudioClip& clip = *sound->se[sound->seIndex.at(Const::SE_PUZZLE_BOMB)];
    sound->PlaySeByName(Const::SE_PUZZLE_BOMB, 1.0f);
    Advance(400);
    // Comparing samples and not just the channel's volume shows that the factor is applied once:
    // twice would sound at 0.15, not at all at 0.6.
    EXPECT_LT(MaxDifference(Tap(sound->seAudioSource, 400), ClipSamples(clip, 0, 400, 0.3f)), 1e-4f)
        << "the effect sounds at 0.6 x 0.5";
}

TEST_F(SoundManagerTest, TheChainPitchBelongsToTheEffectChannel) {
    // The selected set is a map with one pair, so its first key is the chain sound.
    const std::string chain = sound->SelectedSeSet().begin()->first;
    EXPECT_EQ(chain, "small-bell02") << "the first pair is selected before the first play";
    // Gives the pitches 1.0, 1.08 and 1.58 for chains of 1, 5 and 30 pieces.
    for (int pieces : {1, 5, 30}) {
        const float pitch = 1.0f + 0.02f * static_cast<float>(pieces - 1);
        sound->PlaySeByName(chain, pitch);
        EXPECT_FLOAT_EQ(sound->seAudioSource.pitch(), pitch)
            << "chain of " << pieces << " sets the effect pitch";
    }
    // The pitch stays on the channel between effects, so a call without one has to put it back to
    // 1; otherwise this sound would play at the 1.58 left by the long chain.
    sound->PlaySeByName(Const::SE_DIALOG_YES);
    EXPECT_FLOAT_EQ(sound->seAudioSource.pitch(), 1.0f) << "other effects play at pitch 1";

    // An effect already sounding follows a pitch change: at double speed it ends in half its time.
    sound->seAudioSource.Stop();
    const int longIndex = sound->seIndex.at(Const::SE_TIME_UP);
    const double length = sound->se[longIndex]->length();
    // The whistle must be the last to end, so that isPlaying below tells about it and not about
    // the bell. For a whistle of 1.0 s the check falls at 0.55 s: over at double speed, still
    // sounding at normal speed.
    ASSERT_GT(length, sound->se[sound->seIndex.at(chain)]->length() + 0.2) << "the whistle outlasts the bell";
    sound->PlaySe(longIndex, 1.0f);
    sound->PlaySe(sound->seIndex.at(chain), 2.0f);
    AdvanceSeconds(length / 2.0 + 0.05);
    EXPECT_FALSE(sound->seAudioSource.isPlaying()) << "the first effect sped up with the second one's pitch";
}

TEST_F(SoundManagerTest, EffectsOverlapInsteadOfCuttingEachOther) {
    const int bell = sound->seIndex.at("small-bell02");
    const AudioClip& clip = *sound->se[bell];
    ASSERT_GT(clip.frames(), 3000) << "the bell is long enough for the check";
    sound->PlaySe(bell, 1.0f);
    Advance(1000);
    sound->PlaySe(bell, 1.0f);
    // The first bell has now played 1600 frames and the second 600. The last 600 samples should
    // therefore be frames 1000 to 1599 of the clip plus frames 0 to 599, added sample by sample.
    Advance(600);
    std::vector<float> both = ClipSamples(clip, 1000, 600, 1.0f);
    const std::vector<float> second = ClipSamples(clip, 0, 600, 1.0f);
    for (size_t i = 0; i < both.size(); ++i) both[i] += second[i];
    const std::vector<float> tap = Tap(sound->seAudioSource, 600);
    EXPECT_LT(MaxDifference(tap, both), 1e-4f) << "the channel sounds both bells at once";
    // Guards the check above: if the first bell had nearly died away by frame 1000, the sum would
    // match the second bell alone and prove nothing.
    EXPECT_GT(MaxDifference(tap, second), 1e-3f) << "not the second bell alone";

    const int other = sound->seIndex.at(Const::SE_DIALOG_CLOSE);
    sound->seAudioSource.Stop();
    sound->PlaySe(bell, 1.0f);
    sound->PlaySe(other, 1.0f);
    // Half of the shorter clip, so neither sound has reached its end.
    AdvanceSeconds(std::min(clip.length(), sound->se[other]->length()) * 0.5);
    EXPECT_TRUE(sound->seAudioSource.isPlaying()) << "two different effects sound together";
}

TEST_F(SoundManagerTest, TheAdvertisementPauseKeepsTheMusicAndStartsItAgain) {
    sound->PlayBgmByName(Const::BGM_TITLE);
    const AudioClipPtr title = sound->bgmAudioSource.clip();
    // Moves the position away from 0, so that reading 0.0 after the restart shows the music really
    // began again.
    AdvanceSeconds(2.0);
    sound->StopBGMAd();
    EXPECT_FALSE(sound->bgmAudioSource.isPlaying()) << "the music is silent during the video";
    EXPECT_EQ(sound->bgmAudioSource.clip(), title) << "the clip stays on the channel";
    AdvanceSeconds(1.0);
    EXPECT_FALSE(sound->bgmAudioSource.isPlaying()) << "and stays silent";
    sound->StartBGMAd();
    EXPECT_TRUE(sound->bgmAudioSource.isPlaying()) << "the music starts again after the video";
    EXPECT_EQ(sound->bgmAudioSource.time(), 0.0) << "from its beginning";
    EXPECT_EQ(sound->bgmAudioSource.clip(), title) << "the same music";
    EXPECT_TRUE(sound->bgmAudioSource.loop()) << "still looping";

    // The pause restarts whatever clip is still on the channel, and StopBgm removes it. Music
    // stopped for good is therefore not brought back when a video ends.
    sound->StopBgm();
    sound->StartBGMAd();
    EXPECT_FALSE(sound->bgmAudioSource.isPlaying()) << "after StopBgm there is nothing to start again";
}

TEST_F(SoundManagerTest, ASelectedPairOutsideTheListReadsAsTheNearestPair) {
    FinishFirstPlay();
    struct Case {
        int stored;
        size_t expected;
    };
    // The list has three pairs, so 9 reads as pair 2 and -4 as pair 0.
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{9, 2}, Case{-4, 0}}) {
        sound->setSeSelect(c.stored);
        EXPECT_EQ(sound->SelectedSeSet(), sound->seSetList[c.expected]) << "stored choice " << c.stored;
    }
}

TEST_F(SoundManagerTest, WithNoClipsLoadedNothingPlaysAndNothingBreaks) {
    // With an empty list the last index would be -1, so clamping alone can't give a usable clip;
    // the emptiness has to be noticed before a clip is picked.
    sound->bgm.clear();
    sound->se.clear();
    sound->PlayBgm(3);
    sound->PlaySe(-2, 1.0f);
    sound->StartBGMAd();
    EXPECT_FALSE(sound->bgmAudioSource.isPlaying()) << "no music to play";
    EXPECT_FALSE(sound->seAudioSource.isPlaying()) << "no effect to play";
}

// The voice files are written when the fixture is constructed, which comes before SetUp, so the
// search root is known when the game boots.
class SoundManagerVoiceTest : public SoundManagerTest {
  protected:
    VoiceFixture voices;
};

TEST_F(SoundManagerVoiceTest, AVoiceSoundsOnceInTheHeroinesColour) {
    struct Case {
        int chara;
        const char* snapshot;
    };
    // Puts the group on values that differ from the snapshots, so a voice that switched nothing
    // would be noticed. It is done again at the end of each round, or the next heroine would start
    // from the previous one's snapshot.
    sound->voiceAudioMixer.setParams({0.1f, 300.0f});
    for (const Case& c : {Case{1, "VoiceRupina"}, Case{2, "VoiceNerika"}, Case{3, "VoiceYunon"}}) {
        GamePrefs::SetSelectedHeroine(c.chara);
        h.log().Clear();
        sound->PlayVoiceByName("test-sound-manager/hello");
        EXPECT_TRUE(h.log().lines().empty()) << "heroine " << c.chara << ": nothing to log";
        ASSERT_NE(sound->voice, nullptr) << "heroine " << c.chara << ": the voice was loaded";
        EXPECT_EQ(sound->voiceAudioSource.clip(), sound->voice)
            << "heroine " << c.chara << ": on the voice channel";
        EXPECT_TRUE(sound->voiceAudioSource.isPlaying()) << "heroine " << c.chara << ": it sounds";
        EXPECT_FALSE(sound->voiceAudioSource.loop()) << "heroine " << c.chara << ": once";

        // The voice group takes the heroine's snapshot at once: from a setting no snapshot has,
        // it reads what the snapshot itself gives.
        const AudioGroupParams now = sound->voiceAudioMixer.params();
        // The values the manager set were read above, before this: applying the snapshot by hand
        // overwrites the same group and gives the values to compare with.
        AudioMixerSnapshot snapshot = mixer.FindSnapshot(c.snapshot);
        ASSERT_TRUE(snapshot) << c.snapshot << " exists";
        snapshot.TransitionTo(0.0f);
        const AudioGroupParams wanted = sound->voiceAudioMixer.params();
        EXPECT_FLOAT_EQ(now.volume, wanted.volume) << "heroine " << c.chara << ": voice group volume";
        EXPECT_FLOAT_EQ(now.lowpass, wanted.lowpass) << "heroine " << c.chara << ": voice group colour";
        sound->voiceAudioMixer.setParams({0.1f, 300.0f});
    }

    Advance(4000);
    // At gain 1, 1024 samples of this tone sum to roughly 128 (0.125 on average), so 0.01 tells
    // sound from silence and leaves room for a much lower volume.
    EXPECT_GT(Energy(Tap(sound->voiceAudioSource, 1024)), 0.01f) << "the mouth tap hears the voice";
    AdvanceSeconds(0.1);
    sound->PlayVoiceByName("test-sound-manager/again");
    EXPECT_EQ(sound->voiceAudioSource.time(), 0.0) << "a new voice replaces the one playing";
    AdvanceSeconds(voices.length + 0.05);
    EXPECT_FALSE(sound->voiceAudioSource.isPlaying()) << "the voice ends with its clip";
    // Moves on far enough for the tapped samples to lie after the end of the voice.
    AdvanceSeconds(0.1);
    EXPECT_LT(Energy(Tap(sound->voiceAudioSource, 1024)), 1e-6f) << "the tap falls silent after the voice";
}

TEST_F(SoundManagerVoiceTest, AHeroineWithoutASnapshotPlaysNoVoice) {
    // Snapshots are indexed by heroine number, so three of them cover 0 to 2 and leave heroine 3
    // without one, while heroine 2 keeps hers.
    sound->charaxterVoiceMixerSnapshots.resize(3);
    GamePrefs::SetSelectedHeroine(3);
    const AudioGroupParams before = sound->voiceAudioMixer.params();
    h.log().Clear();
    sound->PlayVoiceByName("test-sound-manager/hello");
    // The whole log is compared, so the message must come once and with nothing beside it.
    EXPECT_EQ(h.log().lines(), std::vector<std::string>{kMissingSnapshot})
        << "heroine 3 with three snapshots";
    EXPECT_FALSE(sound->voiceAudioSource.isPlaying()) << "no voice sounds";
    EXPECT_EQ(sound->voiceAudioSource.clip(), nullptr) << "no clip was put on the channel";
    EXPECT_EQ(sound->voiceAudioMixer.params().lowpass, before.lowpass) << "the voice group was not switched";

    GamePrefs::SetSelectedHeroine(2);
    h.log().Clear();
    sound->PlayVoiceByName("test-sound-manager/hello");
    EXPECT_TRUE(sound->voiceAudioSource.isPlaying()) << "heroine 2 still has her snapshot";
}

TEST_F(SoundManagerVoiceTest, AMissingVoiceLogsItsPathAndPlaysNothing) {
    GamePrefs::SetSelectedHeroine(1);
    // An absent file, a file that can't be decoded, a name with a parent step and an empty name
    // are expected to end alike: a message with the full path and no voice.
    const std::string names[] = {"test-sound-manager/nothing-here", "test-sound-manager/broken",
                                 "../Audio/Voice/test-sound-manager/hello", ""};
    for (const std::string& name : names) {
        // Cleared for each name because the message for the empty name is a prefix of the others,
        // so an older line would satisfy the check.
        h.log().Clear();
        sound->PlayVoiceByName(name);
        EXPECT_TRUE(h.log().Contains("Voiceファイルが存在しません。：Audio/Voice/" + name))
            << "voice '" << name << "'";
        EXPECT_EQ(sound->voice, nullptr) << "voice '" << name << "': none loaded";
        EXPECT_FALSE(sound->voiceAudioSource.isPlaying()) << "voice '" << name << "': nothing sounds";
    }
}

}  // namespace
