// The menu dialog: volumes and their speaker pictures, the music and sound-pair choices wrapping
// round, the chain-sound preview, the play's continue and abandon, the documents and the backup
// buttons. Driven by taps on the real buttons where a player would tap.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"
#include "ui/menu_dialog.h"

using namespace platform;

namespace {

// Runs the menu dialog inside a booted game and compares what it shows with the stored
// preferences, the SoundManager's channels and the callbacks given to it. SetUp loads a bare scene
// and finds the SoundManager; a test then usually calls FinishFirstPlay, sets preferences, opens
// the menu and taps its parts. Dialogs open and close over several frames, so the tests step the
// harness after a tap and wait for an object to disappear before going on. Parts are found by
// object path, so one menu has to be gone before the next is opened.
class MenuTest : public ::testing::Test {
  protected:
    // The scene must be registered before BootGame names it, and loaded before it is made active.
    // A fatal failure here keeps gtest from running the test body, so the tests can use sound
    // without a null check.
    void SetUp() override {
        h.engine().RegisterScene("MenuTest", [](Scene&) { Game().CreateObject("MenuTestRoot"); });
        h.BootGame("MenuTest");
        ASSERT_TRUE(h.StepUntil(
            [&] {
                Scene* s = h.engine().GetSceneByName("MenuTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        h.engine().SetActiveScene(h.engine().GetSceneByName("MenuTest"));
        sound = SoundManager::Find();
        ASSERT_NE(sound, nullptr);
    }

    // Call this before Open: until firstPlay is set, the menu shows full volumes whatever the
    // preferences hold.
    void FinishFirstPlay() {
        SaveData::Instance().firstPlay = true;
        SaveData::Instance().Save();
    }

    // Uses EXPECT because ASSERT needs a function that returns void; on failure the caller gets
    // null and must assert on it. The menu comes back in its home form, and a later SetAction
    // turns it into the play's form.
    DialogSettingMenu* Open() {
        GameObject* o = Game().Instantiate("Common/Dialog/MenuDialog");
        EXPECT_NE(o, nullptr);
        auto* m = o != nullptr ? o->GetComponent<DialogSettingMenu>() : nullptr;
        EXPECT_NE(m, nullptr);
        if (m != nullptr) m->SetInitialize(sound);
        h.Step(20);  // the opening animation
        return m;
    }
    // The path starts inside Window, so PuzzleBack, which lies beside it, is looked up by its full
    // path instead.
    GameObject* Part(const std::string& path) { return h.Find("MenuDialog(Clone)/Window/" + path); }
    // A missing object counts as not shown.
    static bool Shown(GameObject* o) { return o != nullptr && o->activeInHierarchy(); }
    // Null means that no basic dialog exists, which is also how the tests wait for one to finish
    // closing.
    DialogSetting* TopBasicDialog() {
        GameObject* o = h.Find("BasicDialog(Clone)");
        return o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    }

    test::Harness h;
    // Found in the game that h runs and not owned here, so it is of use only while h lives.
    SoundManager* sound = nullptr;
};

// FinishFirstPlay is not called here. The stored volumes all differ from 1, so full sliders cannot
// have come from them, and the stored voice volume of 0 would bring up the muted speaker if it
// were used.
TEST_F(MenuTest, BeforeTheFirstPlaySetUpEverySliderStandsAtFullVolume) {
    Prefs::SetFloat(PrefKeys::PP_BGM_VOLUME, 0.2f);
    Prefs::SetFloat(PrefKeys::PP_SE_VOLUME, 0.3f);
    Prefs::SetFloat(PrefKeys::PP_VOICE_VOLUME, 0.0f);
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->BGM_Slider->value(), 1.0f);
    EXPECT_EQ(m->SE_Slider->value(), 1.0f);
    EXPECT_EQ(m->Voice_Slider->value(), 1.0f);
    EXPECT_EQ(m->VoiceSliderButtonImage->sprite, m->MusicPlaySprite);
}

TEST_F(MenuTest, ASliderStoresItsVolumeAndShowsTheMutedSpeakerOnlyAtZero) {
    FinishFirstPlay();
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    // Both pictures must exist and differ, or the sprite comparisons below would hold whichever
    // one was shown.
    ASSERT_TRUE(m->MusicPlaySprite);
    ASSERT_TRUE(m->MusicStopSprite);
    ASSERT_FALSE(m->MusicPlaySprite == m->MusicStopSprite);
    struct Case {
        Ref<Slider> slider;
        Ref<Image> speaker;
        const char* key;
    };
    const Case cases[] = {{m->BGM_Slider, m->BGMSliderButtonImage, PrefKeys::PP_BGM_VOLUME},
                          {m->SE_Slider, m->SESliderButtonImage, PrefKeys::PP_SE_VOLUME},
                          {m->Voice_Slider, m->VoiceSliderButtonImage, PrefKeys::PP_VOICE_VOLUME}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // 0.01 checks that the muted picture belongs to exactly 0 and not to merely quiet values.
        // The sweep returns to 0, so muting is also tried from full volume, and the check of the
        // music channel after the loop relies on that last value.
        for (float v : {0.0f, 0.01f, 0.5f, 1.0f, 0.0f}) {
            c.slider->SetValue(v);
            EXPECT_FLOAT_EQ(Prefs::GetFloat(c.key), v);
            EXPECT_EQ(c.speaker->sprite, v == 0 ? m->MusicStopSprite : m->MusicPlaySprite) << v;
        }
    }
    EXPECT_FLOAT_EQ(sound->bgmAudioSource.volume(), 0) << "the music channel follows at once";

    // A drag on the slider itself: to its left end mutes it.
    m->BGM_Slider->SetValue(1.0f);
    GameObject* track = m->BGM_Slider->gameObject();
    const Vec2 c = test::Harness::CenterOf(track);
    const float half = track->size().x / 2;
    // The drag ends 20 units beyond the track's left edge: with a track 200 wide it goes from the
    // centre to 120 left of it. The value must therefore stop at exactly 0 and not go negative.
    h.Drag(c, {c.x - half - 20, c.y});
    EXPECT_EQ(m->BGM_Slider->value(), 0.0f);
    EXPECT_EQ(m->BGMSliderButtonImage->sprite, m->MusicStopSprite);
    EXPECT_FLOAT_EQ(sound->bgmVolume(), 0.0f);
}

TEST_F(MenuTest, TheChoicesWrapRoundAndShowTheirIndex) {
    FinishFirstPlay();
    const int music = static_cast<int>(sound->bgm.size());
    const int pairs = static_cast<int>(sound->seSetList.size());
    // With only two entries, Right from 1 would wrap to 0 and the plain step from 1 to 2 could not
    // be tested.
    ASSERT_GE(music, 3);
    ASSERT_GE(pairs, 3);
    struct Case {
        const char* row;
        const char* key;
        int stored;
        const char* button;
        int expected;
    };
    // Besides plain steps and wraps, the list holds stored indices outside the range. With 8
    // tracks, music + 5 is 13: Right must give 0 and Left 7, where a bare remainder after the step
    // would give 6 and 4. A negative index going Left also lands on the last entry.
    const Case cases[] = {
        {"BGM", PrefKeys::PP_BGM_SELECT, music - 1, "Right", 0},
        {"BGM", PrefKeys::PP_BGM_SELECT, 0, "Left", music - 1},
        {"BGM", PrefKeys::PP_BGM_SELECT, 1, "Right", 2},
        {"BGM", PrefKeys::PP_BGM_SELECT, 2, "Left", 1},
        {"BGM", PrefKeys::PP_BGM_SELECT, music + 5, "Right", 0},
        {"BGM", PrefKeys::PP_BGM_SELECT, music + 5, "Left", music - 1},
        {"SE", PrefKeys::PP_SE_SELECT, pairs - 1, "Right", 0},
        {"SE", PrefKeys::PP_SE_SELECT, 0, "Left", pairs - 1},
        {"SE", PrefKeys::PP_SE_SELECT, 0, "Right", 1},
        {"SE", PrefKeys::PP_SE_SELECT, -3, "Left", pairs - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " from " + std::to_string(c.stored) + " " + c.button);
        // The index is stored before the menu opens, and every case gets a menu of its own.
        Prefs::SetInt(c.key, c.stored);
        DialogSettingMenu* m = Open();
        ASSERT_NE(m, nullptr);
        // For the first case this makes "Choice/BGMRow/BGMRightButton".
        h.Tap(Part(std::string("Choice/") + c.row + "Row/" + c.row + c.button + "Button"));
        EXPECT_EQ(Prefs::GetInt(c.key), c.expected);
        const Ref<Text>& shown = std::string(c.row) == "BGM" ? m->BGMSetNumber : m->SESetNumber;
        EXPECT_EQ(shown->text, std::to_string(c.expected));
        // Under the number: a name in words of the game, never the clip's file name.
        const std::string& name = (std::string(c.row) == "BGM" ? m->BGMSetName : m->SESetName)->text;
        for (const char* raw : {"Puzzle", "Home", "Title", "Result", "bell", "chain", "pop", "harp"})
            EXPECT_EQ(name.find(raw), std::string::npos) << name;
        // The bytes are taken as unsigned because isalpha is undefined for negative values, which
        // the bytes of UTF-8 Japanese text would be where char is signed.
        for (unsigned char ch : name) EXPECT_FALSE(std::isalpha(ch)) << "no Latin letters: " << name;
        m->OnTapCloseButton();
        // The old menu must be gone before the next case opens one, or the path lookups could find
        // the closing one.
        ASSERT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60));
    }
}

TEST_F(MenuTest, PlayingTheChosenMusicKeepsItPlayingAfterTheMenuCloses) {
    FinishFirstPlay();
    Prefs::SetInt(PrefKeys::PP_BGM_SELECT, 2);
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    h.Tap(Part("Choice/BGMRow/PlayBGMButton"));
    ASSERT_TRUE(sound->bgmAudioSource.clip());
    EXPECT_EQ(sound->bgmAudioSource.clip()->name, sound->bgm[2]->name);
    EXPECT_TRUE(sound->bgmAudioSource.isPlaying());
    h.Tap(Part("HomeMenuButton/CloseButton"));
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60));
    // Steps on past the menu's removal, so that music stopped a little later would be noticed too.
    h.Step(30);
    EXPECT_TRUE(sound->bgmAudioSource.isPlaying());
    EXPECT_EQ(sound->bgmAudioSource.clip()->name, sound->bgm[2]->name);
}

TEST_F(MenuTest, ThePreviewRingsTheChainSoundNineTimesRisingThenTheClearSound) {
    FinishFirstPlay();
    Prefs::SetInt(PrefKeys::PP_SE_SELECT, 1);
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    h.Step(60);
    // A sound still ringing from before must not be mixed up with the preview's own.
    ASSERT_TRUE(h.StepUntil([&] { return !sound->seAudioSource.isPlaying(); }, 120)) << "silence first";
    // This works as a marker. If the tap had not yet set a pitch when sampling starts, 0.5 would
    // be recorded first and the list would be one entry too long.
    sound->seAudioSource.setPitch(0.5f);  // a pitch the preview never sets
    h.Tap(Part("Choice/SERow/PlaySEButton"));
    // The pitch of the effect channel frame by frame: each chain sound sets its own.
    std::vector<float> pitches;
    int clearFrame = -1;
    // 150 frames are 2.5 s at 60 frames a second, which leaves room after the clear sound to catch
    // any further change of pitch.
    for (int frame = 0; frame < 150; ++frame) {
        const float p = sound->seAudioSource.pitch();
        // Only changes are recorded, so each sound adds one entry however many frames it lasts.
        // This works because neighbouring sounds differ in pitch.
        if (pitches.empty() || p != pitches.back()) {
            pitches.push_back(p);
            // The first chain sound also has pitch 1.0, but the list then holds a single entry;
            // the size check keeps that one from being taken for the clear sound.
            if (pitches.size() > 2 && p == 1.0f) clearFrame = frame;
        }
        h.Step();
    }
    std::vector<float> expected;
    // The pitches run 1.00, 1.02 and so on up to 1.16 for n = 8; with the clear sound that makes
    // ten entries.
    for (int n = 0; n < 9; ++n) expected.push_back(1.0f + 0.02f * static_cast<float>(n));
    expected.push_back(1.0f);  // the clear sound
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(pitches.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pitches[i], expected[i], 1e-5f) << i;
    // The tap's frame plays the first; the clear sound comes 1.9 s after it (114 frames).
    EXPECT_NEAR(clearFrame, 113, 3);
}

TEST_F(MenuTest, InAPlayNoInTheAbandonDialogLeavesTheMenuOpenAndYesAbandonsOnce) {
    FinishFirstPlay();
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    int continued = 0, abandoned = 0;
    // Giving the menu its actions is what swaps the home button for the play's Continue and Quit
    // buttons and shows PuzzleBack. The counters are captured by reference, so they must outlive
    // every tap on this menu.
    m->SetAction([&] { ++continued; }, [&] { ++abandoned; });
    EXPECT_FALSE(Shown(Part("HomeMenuButton")));
    EXPECT_TRUE(Shown(Part("PuzzleMenuButton")));
    EXPECT_TRUE(Shown(h.Find("MenuDialog(Clone)/PuzzleBack")));

    h.Tap(Part("PuzzleMenuButton/QuitButton"));
    h.Step(20);
    ASSERT_NE(TopBasicDialog(), nullptr) << "abandoning asks first";
    EXPECT_EQ(TopBasicDialog()->titleText->text, "中断");
    EXPECT_EQ(TopBasicDialog()->discriptionText->text, "パズルモードを中断して、ホーム画面に戻りますか？");
    EXPECT_GT(TopBasicDialog()->canvas->sortingOrder, m->canvas->sortingOrder) << "over the menu";
    h.Tap(h.Find("BasicDialog(Clone)/Window/YesNoButtons/NoButton"));
    ASSERT_TRUE(h.StepUntil([&] { return TopBasicDialog() == nullptr; }, 60));
    // No must run neither action, since closing the question is not the same as continuing the
    // play.
    EXPECT_EQ(abandoned, 0);
    EXPECT_EQ(continued, 0);
    ASSERT_NE(h.Find("MenuDialog(Clone)"), nullptr) << "the menu stays open";
    EXPECT_FALSE(m->closing());

    // Quit is tapped a second time to show that an earlier No does not use up the button or its
    // question.
    h.Tap(Part("PuzzleMenuButton/QuitButton"));
    h.Step(20);
    ASSERT_NE(TopBasicDialog(), nullptr);
    h.Tap(h.Find("BasicDialog(Clone)/Window/YesNoButtons/YesButton"));
    // Checked straight after the tap: the action does not wait for the menu's closing animation.
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60));
    // The extra frames would show a second call made while or after the menu goes away.
    h.Step(30);
    EXPECT_EQ(abandoned, 1) << "once";
}

TEST_F(MenuTest, ContinueRunsTheCloseActionOnceAndTheHomeMenuHasItsCloseButton) {
    FinishFirstPlay();
    DialogSettingMenu* home = Open();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(Shown(Part("HomeMenuButton/CloseButton")));
    EXPECT_FALSE(Shown(Part("PuzzleMenuButton")));
    EXPECT_FALSE(Shown(h.Find("MenuDialog(Clone)/PuzzleBack")));
    h.Tap(Part("HomeMenuButton/CloseButton"));
    // Part looks up by name, so the home menu must be gone before the second one opens under the
    // same name.
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60));

    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    int continued = 0, abandoned = 0;
    m->SetAction([&] { ++continued; }, [&] { ++abandoned; });
    GameObject* button = Part("PuzzleMenuButton/ContinueButton");
    h.Tap(button);
    // The menu is still there during its closing animation, so the button can be hit again; the
    // second tap must not run the action again.
    h.Tap(button);  // a second tap while it closes
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(abandoned, 0);
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60));
}

TEST_F(MenuTest, EachDocumentOpensInAScrollingDialogOverTheMenu) {
    FinishFirstPlay();
    struct Case {
        const char* button;
        const char* resource;
        const char* title;
        TextAnchor anchor;
    };
    const Case cases[] = {
        {"CreditButton", "ReadMe/Credit", "クレジット", TextAnchor::MiddleCenter},
        {"KiyakuButton", "ReadMe/Kiyaku", "利用規約", TextAnchor::MiddleLeft},
        {"PolicyButton", "ReadMe/PrivacyPolicy", "プライバシーポリシー", TextAnchor::MiddleLeft},
        {"HoureiButton", "ReadMe/Hourei", "法令に基づく表示", TextAnchor::MiddleLeft},
    };
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        h.Tap(Part(std::string("Documents/") + c.button));
        h.Step(20);
        DialogSetting* d = TopBasicDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->titleText->text, c.title);
        EXPECT_TRUE(Shown(d->ScrollWindowObject.get()));
        EXPECT_GT(d->canvas->sortingOrder, m->canvas->sortingOrder);
        // A document may be absent from the resources. If it is there, the dialog must show
        // exactly its text; if not, some notice has to fill the scroll window.
        const auto text = Resources::LoadText(c.resource);
        if (text.has_value()) {
            EXPECT_EQ(d->ScrollText->text, *text);
            EXPECT_GT(text->size(), 200u) << "a real document";
            // Every document names the same operator, and no other.
            EXPECT_NE(text->find("MOONBUN WORKS"), std::string::npos) << "names the operator";
            EXPECT_EQ(text->find("チーム"), std::string::npos) << "no second operator";
        } else {
            EXPECT_FALSE(d->ScrollText->text.empty()) << "a missing document says so";
        }
        // A long document scrolls from its top, keeping its horizontal alignment.
        EXPECT_EQ(static_cast<int>(d->ScrollText->alignment) % 3, static_cast<int>(c.anchor) % 3);
        d->OnTapCloseButton();
        ASSERT_TRUE(h.StepUntil([&] { return TopBasicDialog() == nullptr; }, 60));
        EXPECT_NE(h.Find("MenuDialog(Clone)"), nullptr) << "the menu stays";
    }
    // The loop accepts any missing document, but the privacy policy has to be present.
    EXPECT_TRUE(Resources::LoadText("ReadMe/PrivacyPolicy").has_value());
}

TEST_F(MenuTest, TheBackupButtonsRunTheGamesFlowsOrSayThereIsNoServer) {
    FinishFirstPlay();
    DialogSettingMenu* m = Open();
    ASSERT_NE(m, nullptr);
    // Without the flows (this program has no server client): a notice, the menu stays.
    h.Tap(Part("Backup/BackupSaveButton"));
    h.Step(20);
    ASSERT_NE(TopBasicDialog(), nullptr);
    EXPECT_EQ(TopBasicDialog()->discriptionText->text, "サーバーに接続できませんでした");
    TopBasicDialog()->OnTapCloseButton();
    ASSERT_TRUE(h.StepUntil([&] { return TopBasicDialog() == nullptr; }, 60));

    std::vector<std::string> ran;
    SoundManager* given = nullptr;
    int order = 0;
    // The flows are set on the engine while the menu is already open, and the same menu must pick
    // them up at the next tap. The first function belongs to the save button and the second to the
    // load button.
    SetMenuBackupActions(h.engine(), {[&](SoundManager* s, int o) {
                                          ran.push_back("backup");
                                          given = s;
                                          order = o;
                                      },
                                      [&](SoundManager* s, int o) {
                                          ran.push_back("restore");
                                          given = s;
                                          order = o;
                                      }});
    h.Tap(Part("Backup/BackupSaveButton"));
    h.Tap(Part("Backup/BackupLoadButton"));
    // Comparing the whole list checks both the order and that each button ran its own flow exactly
    // once.
    EXPECT_EQ(ran, (std::vector<std::string>{"backup", "restore"}));
    EXPECT_EQ(given, sound);
    EXPECT_GT(order, m->canvas->sortingOrder) << "their dialogs open over the menu";
    EXPECT_NE(h.Find("MenuDialog(Clone)"), nullptr);
}

// A plain TEST, because each screen size needs a harness of its own instead of the fixture's.
TEST(MenuFit, TheMenuAndTheBasicDialogFitTheNarrowestScreen) {
    for (auto [w, hgt] : {std::pair{540, 960}, std::pair{540, 1170}}) {
        test::Harness narrow({.pixelWidth = w, .pixelHeight = hgt});
        narrow.BootGame("Gallery");
        narrow.Step(5);
        GameObject* o = narrow.engine().Instantiate("Common/Dialog/MenuDialog");
        ASSERT_NE(o, nullptr);
        // The opening animation has to be over before the window is measured; Open allows it 20
        // frames.
        narrow.Step(30);
        GameObject* win = o->FindChild("Window");
        const Vec2 screen = narrow.engine().screenSize();
        // Root coordinates have their origin at the centre of the screen, so on a screen 540 wide
        // the window must lie between -270 and 270. Checking two opposite corners covers all four
        // sides.
        const Vec2 lo = win->LocalToRoot(win->localRect().min());
        const Vec2 hi = win->LocalToRoot(win->localRect().max());
        EXPECT_GE(lo.x, -screen.x / 2) << w << "x" << hgt;
        EXPECT_LE(hi.x, screen.x / 2) << w << "x" << hgt;
        EXPECT_GE(lo.y, -screen.y / 2);
        EXPECT_LE(hi.y, screen.y / 2);
        // The basic dialog too.
        GameObject* b = narrow.engine().Instantiate("Common/Dialog/BasicDialog");
        narrow.Step(30);
        GameObject* bw = b->FindChild("Window");
        // Only the left and right edges are checked for this dialog.
        EXPECT_GE(bw->LocalToRoot(bw->localRect().min()).x, -screen.x / 2) << w << "x" << hgt;
        EXPECT_LE(bw->LocalToRoot(bw->localRect().max()).x, screen.x / 2) << w << "x" << hgt;
    }
}

}  // namespace
