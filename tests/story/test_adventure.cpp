// The story player in its scene and beside the board: typing with the speaker's mouth, taps,
// choices and jumps, waits, backgrounds, fades and wipes, stage effects, skip, pause, the story
// play's own rules, and the ways home.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/animation.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "story/adventure_main_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

using platform::GameObject;

namespace {

// Each test writes a scenario, boots the game and steps the harness until a given line number
// turns up in the player's linesRead(). Line numbers count from 1 over the scenario text of the
// test, so adding a line to a text shifts every number checked below it.
class StoryTest : public ::testing::Test {
  protected:
    /// Ships `text` as the prologue of a list of its own (and `more` as scenario 5).
    void Write(const std::string& text, const std::string& more = "") {
        // The same folder that the resources are asked for under the search root, as in
        // "Scenarios/ScenarioList.tsv".
        const std::string folder = dir.path() + "/Scenarios";
        ASSERT_TRUE(platform::MakeDirectories(folder));
        // A row is number, file name without extension and title, parted by tabs. The list names
        // More even when `more` is empty and no More.txt is written, so number 5 is of use only to
        // a test that passes a second text. A failed ASSERT here leaves Write alone; the caller
        // runs on.
        ASSERT_TRUE(
            platform::WriteWholeFileAtomic(folder + "/ScenarioList.tsv", "0\tTestStory\tT\n5\tMore\tM\n"));
        ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/TestStory.txt", text));
        if (!more.empty()) {
            ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/More.txt", more));
        }
        // Added before the boot, so the list is already in reach when a player starts and looks up
        // its number.
        platform::Resources::AddSearchRoot(dir.path());
    }

    /// Opens the story scene on `text` and waits for its player to start reading.
    AdventureMainManager* Open(const std::string& text, int index = 0) {
        Write(text);
        // Must be set before the boot: the player takes its scenario number from the session when
        // it starts.
        PlaySession::Of(h.engine()).SELECT_STORY_INDEX = index;
        h.BootGame("Adventure");
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a timeout the result may be null, which is why some tests check it
        // first.
        EXPECT_TRUE(h.StepUntil(
            [&] { return Player() != nullptr && Player()->readingScenarioCortin.running(); }, 300));
        return Player();
    }

    // Searches anew on every call and gives null as long as the loaded scene has no player, so it
    // can be polled from the first step after a boot.
    AdventureMainManager* Player() {
        auto all = h.engine().FindObjectsOfType<AdventureMainManager>();
        return all.empty() ? nullptr : all[0];
    }

    // A line counts as read when the player reaches it, not when its text is fully typed. Tests
    // that look at the finished text therefore also wait for noTapFlag to fall. Malformed lines
    // and lines jumped over are not in the list.
    bool Read(AdventureMainManager* a, int line) {
        const auto& r = a->linesRead();
        return std::find(r.begin(), r.end(), line) != r.end();
    }

    std::string ActiveScene() {
        platform::Scene* s = h.engine().activeScene();
        return s != nullptr ? s->name : "";
    }

    /// Every "MouthId" a figure's mouth was set to.
    std::vector<int>& Mouths(GameObject* figure) {
        // The Animator sits on the figure's first child, not on the figure itself.
        auto* a = figure->GetChild(0)->GetComponent<platform::Animator>();
        // The listener keeps this pointer. It stays valid when other figures are added, because a
        // std::map does not move its values on insertion; a vector or a rehashing container of
        // logs by value could. Calling Mouths twice for one figure would add a second listener and
        // log each value twice.
        auto* log = &mouths_[figure];
        a->onInteger.push_back([log](const std::string& name, int v) {
            if (name == "MouthId") log->push_back(v);
        });
        return *log;
    }

    // Declared before the harness and so destroyed after it: the scenario files are there for as
    // long as the engine lives.
    test::TempDir dir;
    test::Harness h;
    std::map<GameObject*, std::vector<int>> mouths_;
};

// The wait of two frames at the start gives the test time to attach its listeners before the first
// spoken line is reached.
TEST_F(StoryTest, TheSpeakersFigureMovesItsMouthAndAnEmptySpeakerNone) {
    AdventureMainManager* a = Open("待機#2\nセリフ#？？？#こんにちは、あなた。\nセリフ##風がふいた。\n");
    ASSERT_NE(a, nullptr);
    auto& m1 = Mouths(a->charactor1.get());
    auto& m2 = Mouths(a->charactor2.get());
    auto& m3 = Mouths(a->charactor3.get());
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2) && !a->noTapFlag; }));
    EXPECT_EQ(a->messageText->text, "こんにちは、あなた。");
    EXPECT_EQ(a->nameText->text, "？？？");
    // While text is typed the mouth takes shapes 1 to 4, and 0 is the closed mouth. Which shapes
    // come up is left open; only their range and the closing 0 are fixed.
    EXPECT_TRUE(std::any_of(m2.begin(), m2.end(), [](int v) { return v >= 1 && v <= 4; }))
        << "the second figure speaks for ？？？";
    EXPECT_EQ(m2.back(), 0) << "the mouth closes at the end";
    EXPECT_TRUE(m1.empty() && m3.empty()) << "the others stay still";
    m2.clear();
    a->TapNext();
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 3) && !a->noTapFlag; }));
    EXPECT_TRUE(m1.empty() && m2.empty() && m3.empty()) << "narration moves no mouth";
    // The plate is the grandparent of the name text and is switched off as a whole, so an empty
    // speaker leaves no bare frame on screen.
    EXPECT_FALSE(a->nameText->gameObject()->parent()->parent()->activeSelf()) << "no empty name plate";
}

TEST_F(StoryTest, ABackgroundNameWithACarriageReturnShowsPlainWhite) {
    // Lines end at the line feed alone, so the background's name is "Classroom\r". No picture has
    // that name, and the image falls back to no sprite with a white colour.
    AdventureMainManager* a = Open("背景#Classroom\r\nセリフ#るぴな#やあ\r\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }));
    EXPECT_FALSE(a->backGraundImage->sprite) << "no picture 'Classroom\\r'";
    EXPECT_EQ(a->backGraundImage->color.r, 1.0f);
    EXPECT_EQ(a->backGraundImage->color.b, 1.0f);
    ASSERT_TRUE(h.StepUntil([&] { return !a->noTapFlag; }));
    EXPECT_EQ(a->messageText->text, "やあ\r") << "the CR stays in the last field";

    a->SetBackGraundImage("Classroom");
    EXPECT_EQ(a->backGraundImage->sprite.path, "Art/Common/Back/Classroom") << "the same name without CR";
    // This name stands for plain black: there is no sprite here either, but the colour is 0 where
    // an unknown name gives 1.
    a->SetBackGraundImage("黒");
    EXPECT_FALSE(a->backGraundImage->sprite);
    EXPECT_EQ(a->backGraundImage->color.r, 0.0f);
    a->SetBackGraundImage("../../Tables/Icons");
    EXPECT_FALSE(a->backGraundImage->sprite) << "a name never leaves the backgrounds' folder";
}

TEST_F(StoryTest, AWaitThatIsNotANumberDoesNotWaitAndIsReportedOnce) {
    // The limit of three steps is the proof that nothing is waited for; a longer limit would also
    // pass with a short wait.
    AdventureMainManager* a = Open("待機#abc\nセリフ##一\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 3)) << "no wait";
    EXPECT_FALSE(Read(a, 1)) << "the malformed line is skipped";
    // A report is made of the resource path without extension, the line counted from 1, the
    // command and the reason. The count of 1 fails both when it is missing and when it is
    // repeated.
    EXPECT_EQ(h.log().Count("Scenarios/TestStory:1: 待機: not a number: 'abc'"), 1);
}

TEST_F(StoryTest, AWaitOfNFramesWaitsNFrames) {
    AdventureMainManager* a = Open("待機#30\nセリフ##一\n");
    h.Step(25);
    EXPECT_FALSE(Read(a, 2));
    EXPECT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 10));
}

TEST_F(StoryTest, ATapDuringTypingShowsTheWholeLineAndTheNextTapAdvances) {
    // The text is long so that typing is still under way when the tap arrives; a short line could
    // be complete by then and the tap would advance instead.
    AdventureMainManager* a =
        Open("セリフ#るぴな#とても長い一行のセリフを、ゆっくり打っていきます。\nセリフ#るぴな#次\n");
    // noTapFlag is up while a line is being typed. Asking for some text as well makes sure that
    // typing has really begun.
    ASSERT_TRUE(h.StepUntil([&] { return a->noTapFlag && !a->messageText->text.empty(); }));
    GameObject* tapArea = h.Find("TapArea");
    h.Tap(tapArea);
    EXPECT_TRUE(a->clickAllText) << "taken as a tap during typing";
    ASSERT_TRUE(h.StepUntil([&] { return !a->noTapFlag; }, 30));
    EXPECT_EQ(a->messageText->text, "とても長い一行のセリフを、ゆっくり打っていきます。");
    EXPECT_FALSE(Read(a, 2)) << "the first tap only completes the line";
    // Five more steps show that the first tap was used up by completing the line and is not
    // applied a second time as an advance.
    h.Step(5);
    EXPECT_FALSE(Read(a, 2));
    h.Tap(tapArea);
    EXPECT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 10));
}

TEST_F(StoryTest, ATapWhileNoLineWaitsIsNotKeptForTheNextLine) {
    AdventureMainManager* a = Open("待機#20\nセリフ##一\nセリフ##二\n");
    h.Step(2);
    a->TapNext();  // during the wait
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }));
    h.Step(200);
    EXPECT_FALSE(Read(a, 3)) << "the first line waits for its own tap";
}

constexpr const char* kChoices =
    "選択肢#表示#右へ#左へ#\n"  // 1
    "選択肢#遷移#右へ\n"        // 2
    "セリフ##右の道\n"          // 3
    "ジャンプ#START#合流\n"     // 4
    "選択肢#遷移#左へ\n"        // 5
    "セリフ##左の道\n"          // 6
    "ジャンプ#END#合流\n"       // 7
    "セリフ##合流した\n";       // 8

TEST_F(StoryTest, TheSecondOfTwoChoicesSkipsToItsBranchAndTheThirdButtonStaysHidden) {
    AdventureMainManager* a = Open(kChoices);
    // The fields hold the label texts; the button to tap or to check for visibility is each text's
    // parent object.
    GameObject* b1 = a->choice1->gameObject()->parent();
    GameObject* b2 = a->choice2->gameObject()->parent();
    GameObject* b3 = a->choice3->gameObject()->parent();
    ASSERT_TRUE(h.StepUntil([&] { return b2->activeInHierarchy(); }));
    EXPECT_TRUE(b1->activeInHierarchy());
    EXPECT_FALSE(b3->activeInHierarchy()) << "an empty label offers no button";
    EXPECT_EQ(a->choice2->text, "左へ");
    h.Step(20);
    h.Tap(b2);
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 6); }, 200));
    EXPECT_FALSE(b2->activeInHierarchy()) << "the choices closed";
    EXPECT_FALSE(Read(a, 3)) << "the other branch is skipped";
    EXPECT_TRUE(Read(a, 5)) << "the target is read (and does nothing)";
    ASSERT_TRUE(h.StepUntil([&] { return !a->noTapFlag; }));
    EXPECT_EQ(a->messageText->text, "左の道");
    a->TapNext();
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 8); }));
    // The END line is reached here from above, without a jump, and is simply read and passed.
    EXPECT_TRUE(Read(a, 7));
}

TEST_F(StoryTest, TheFirstChoiceJumpsOverTheOtherBranch) {
    AdventureMainManager* a = Open(kChoices);
    GameObject* b1 = a->choice1->gameObject()->parent();
    ASSERT_TRUE(h.StepUntil([&] { return b1->activeInHierarchy(); }));
    h.Step(20);
    h.Tap(b1);
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 3) && !a->noTapFlag; }, 200));
    a->TapNext();
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 8); }));
    EXPECT_FALSE(Read(a, 5));
    EXPECT_FALSE(Read(a, 6)) << "the jump skipped the other branch";
}

TEST_F(StoryTest, AJumpToAMissingLabelIsReportedAndSkipped) {
    AdventureMainManager* a = Open("ジャンプ#START#どこにもない\nセリフ##続き\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 5)) << "the story goes on";
    EXPECT_EQ(h.log().Count("Scenarios/TestStory:1: ジャンプ to 'どこにもない', which has no target below"),
              1);
}

TEST_F(StoryTest, FadesAndWipesCoverAndUncoverTheOverlay) {
    // After the effect's direction come the kind, the colour as three numbers from 0 to 255 and
    // the duration. The waits between them leave each effect time to run before the next takes
    // over the same overlay image.
    AdventureMainManager* a = Open(
        "エフェクト#フェードアウト#横#255,0,0#0.5\n待機#40\n"
        "エフェクト#フェードイン#フェード#0,0,255#0.5\n待機#40\n"
        "エフェクト#フェードアウト#ゆっくり#0,0,0#0\n待機#600\n");
    platform::Image* o = a->imageEffect.get();
    // One step lands inside the first wipe, so the fill must lie strictly between 0 and 1: already
    // started, but not yet finished.
    h.Step(1);
    EXPECT_EQ(o->type, platform::ImageType::Filled);
    EXPECT_EQ(o->fillMethod, platform::FillMethod::Horizontal);
    EXPECT_EQ(o->fillOrigin, 0) << "a horizontal wipe starts from the first edge";
    EXPECT_EQ(o->color.r, 1.0f);
    EXPECT_EQ(o->color.a, 1.0f) << "a wipe is opaque";
    EXPECT_GT(o->fillAmount, 0.0f);
    EXPECT_LT(o->fillAmount, 1.0f);
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 3); }));
    EXPECT_EQ(o->type, platform::ImageType::Simple) << "a plain fade";
    EXPECT_EQ(o->color.b, 1.0f);
    EXPECT_GT(o->color.a, 0.9f) << "a fade-in starts covered";
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 5); }));
    EXPECT_EQ(o->color.a, 1.0f) << "an unknown kind fades plainly; no time: at once";
    EXPECT_EQ(o->type, platform::ImageType::Simple);
    EXPECT_FALSE(o->raycastTarget) << "the overlay never takes a tap";
    EXPECT_EQ(AdventureMainManager::GetFeedType("360"), Const::SCENE_CHANGE::RADIAL360);
    EXPECT_EQ(AdventureMainManager::GetFeedType("縦"), Const::SCENE_CHANGE::VERTICAL);
}

// The fill is compared with exactly 0, so the last step has to set the end value itself; a
// remainder from adding up frame times would leave a thin sliver of the overlay on screen.
TEST_F(StoryTest, AFadeEndsExactlyInItsFinalState) {
    AdventureMainManager* a = Open("エフェクト#フェードイン#90#0,0,0#0.3\n待機#60\nセリフ##x\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 3); }));
    EXPECT_EQ(a->imageEffect->fillAmount, 0.0f);
    EXPECT_EQ(a->imageEffect->fillMethod, platform::FillMethod::Radial90);
    EXPECT_LT(a->imageEffect->fillOrigin, 3) << "one of the first three starting points";
}

TEST_F(StoryTest, AStageEffectTogglesAndAnUnreadableOneDoesNothing) {
    AdventureMainManager* a = Open(
        "エフェクト#ステージエフェクト#1\nセリフ##x\nエフェクト#ステージエフェクト#1\n"
        "エフェクト#ステージエフェクト#x\nエフェクト#ステージエフェクト#99\nセリフ##y\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }));
    EXPECT_TRUE(a->stageEffects.at(1)->activeSelf());
    EXPECT_FALSE(a->stageEffects.at(0)->activeSelf());
    ASSERT_TRUE(h.StepUntil([&] { return !a->noTapFlag; }));
    a->TapNext();
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 6); }));
    EXPECT_FALSE(a->stageEffects.at(1)->activeSelf()) << "the second time switches it off";
    for (const auto& fx : a->stageEffects) EXPECT_FALSE(fx->activeSelf());
}

TEST_F(StoryTest, FiguresShowHideMoveAndChangeFaceAndPose) {
    AdventureMainManager* a = Open(
        "ねりか#表示\nねりか#移動#Left\nねりか#表情#3\nねりか#ポーズ#5\n"
        "ゆのん#表示\nゆのん#非表示\nセリフ##x\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 7); }));
    GameObject* n = a->charactor2.get();
    EXPECT_TRUE(n->activeSelf());
    EXPECT_FALSE(a->charactor3->activeSelf());
    EXPECT_FALSE(a->charactor1->activeSelf()) << "figures start hidden";
    auto* params = n->GetChild(0)->GetComponent<platform::Animator>();
    EXPECT_EQ(params->GetInteger("FaceId"), 3);
    EXPECT_EQ(params->GetInteger("PoseId"), 5);
    EXPECT_LT(n->rect.anchoredPosition.x, 0.0f) << "moved to the left place";
}

TEST_F(StoryTest, TheEndOfTheFileReturnsHomeWithAPlainFade) {
    AdventureMainManager* a = Open("セリフ##おしまい\n");
    // Taken while the story scene is still loaded and read after the scene has changed, so the
    // test relies on this manager outliving the scene. The player itself is not touched after the
    // tap.
    SceneChangeManager* m = a->managerScript.get();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(h.StepUntil([&] { return !a->noTapFlag; }));
    a->TapNext();
    // The screen's type has to be watched on every step, since a wipe would only be visible during
    // the change and not after it.
    bool wiped = false;
    ASSERT_TRUE(h.StepUntil(
        [&] {
            if (m->screen && m->screen->type == platform::ImageType::Filled) wiped = true;
            return ActiveScene() == "CharacterSelect" && m->checkFeeding();
        },
        600));
    EXPECT_FALSE(wiped) << "a plain fade, no wipe";
}

// Open is not used, because it expects the reading to begin, and with a number missing from the
// list it has nothing to read. The list written here holds only 0 and 5.
TEST_F(StoryTest, AScenarioThatCannotBeReadGoesHome) {
    Write("セリフ##x\n");
    PlaySession::Of(h.engine()).SELECT_STORY_INDEX = 4242;  // no such number
    h.BootGame("Adventure");
    ASSERT_TRUE(h.StepUntil([&] { return ActiveScene() == "CharacterSelect"; }, 600));
    EXPECT_EQ(h.log().Count("シナリオファイルが見つかりません。"), 1);
}

TEST_F(StoryTest, SkipAsksAndYesGoesHome) {
    ASSERT_NE(Open("セリフ##一\nセリフ##二\n"), nullptr);
    h.Step(10);
    h.Tap(h.Find("SkipButton"));
    DialogSetting* d = nullptr;
    ASSERT_TRUE(h.StepUntil(
        [&] {
            // The dialog appears some steps after the tap, so it is searched for on each step.
            auto ds = h.engine().FindObjectsOfType<DialogSetting>();
            d = ds.empty() ? nullptr : ds[0];
            return d != nullptr;
        },
        60));
    EXPECT_EQ(d->titleText->text, "物語の中断");
    EXPECT_EQ(d->discriptionText->text, "物語をSkipしてホーム画面に戻りますか？");
    h.Step(30);
    h.Tap(h.Find("YesButton"));
    EXPECT_TRUE(h.StepUntil([&] { return ActiveScene() == "CharacterSelect"; }, 600));
}

// Waiting for the scene to stay is not enough: the tap at the end shows that the player still
// takes input after the dialog is gone and goes on from the line it was at.
TEST_F(StoryTest, NoToTheSkipDialogGoesOnWithTheStory) {
    AdventureMainManager* a = Open("セリフ##一\nセリフ##二\n");
    h.Step(10);
    a->OnTapSkipButton();
    h.Step(30);
    h.Tap(h.Find("NoButton"));
    h.Step(60);
    EXPECT_EQ(ActiveScene(), "Adventure");
    a->TapNext();
    EXPECT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 30));
}

// ---- the story beside the board ----

class StoryPlayTest : public StoryTest {
  protected:
    /// A player as the play has it: on its own object, puzzleEvent set before it starts.
    AdventureMainManager* Play(const std::string& text) {
        // The text under test becomes scenario 5; the prologue is only filler to complete the
        // list.
        Write("セリフ##x\n", text);
        PlaySession::Of(h.engine()).SELECT_STORY_INDEX = 5;
        // Boots the home scene and not "Adventure", so the only player is the one put together
        // below by hand.
        h.BootGame("CharacterSelect");
        h.Step(2);
        GameObject* o = h.engine().CreateObject("PuzzleManager");
        GameObject* window = h.engine().CreateObject("Charactor", o);
        auto* a = o->AddComponent<AdventureMainManager>();
        // Kept disabled until its parts are wired and puzzleEvent is set. Enabling it is what lets
        // it start, and if it started earlier it would run by the rules of the story scene.
        a->SetEnabled(false);
        BuildStoryBesideBoard(*a, window, window);
        a->puzzleEvent = true;
        a->SetEnabled(true);
        EXPECT_TRUE(h.StepUntil([&] { return a->readingScenarioCortin.running(); }, 10));
        return a;
    }
};

TEST_F(StoryPlayTest, ChoicesAreIgnoredAndEveryBranchIsReadInOrderWithoutATap) {
    AdventureMainManager* a = Play(
        "選択肢#表示#A#B#\n選択肢#遷移#A\nセリフ#るぴな#Aの道\n選択肢#遷移#B\n"
        "セリフ#ねりか#Bの道\nセリフ##おわり\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 3); }, 60));
    a->TapNext();  // ignored beside the board
    EXPECT_FALSE(a->clickAllText);
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 5); }, 600)) << "the line advances by itself";
    ASSERT_TRUE(h.StepUntil([&] { return a->finished(); }, 600));
    EXPECT_EQ(a->linesRead(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(h.engine().activeScene()->name, "CharacterSelect") << "no scene change at the end";
}

TEST_F(StoryPlayTest, TimeUpStopsAtTheNextLine) {
    AdventureMainManager* a = Play("セリフ##一\nセリフ##二\nセリフ##三\n");
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 1); }, 10));
    a->puzzleFinish = true;
    ASSERT_TRUE(h.StepUntil([&] { return a->finished(); }, 600));
    EXPECT_EQ(a->linesRead(), (std::vector<int>{1}));
}

TEST_F(StoryPlayTest, PauseHoldsBothRoutinesAndResumeContinues) {
    AdventureMainManager* a = Play("セリフ##とても長い一行を、ゆっくり打つ。\nセリフ##二\n");
    // size() counts bytes, and each of these characters takes three in UTF-8, so 6 means that at
    // least two characters are shown and typing is in progress.
    ASSERT_TRUE(h.StepUntil([&] { return a->messageText->text.size() >= 6; }, 60));
    a->StopAdventureEvent();
    // A copy and not a reference, as it is compared with the live text after 900 steps.
    const std::string shown = a->messageText->text;
    h.Step(900);
    EXPECT_EQ(a->messageText->text, shown) << "typing stands still";
    EXPECT_FALSE(Read(a, 2)) << "reading stands still";
    a->StartAdventureEvent();
    ASSERT_TRUE(h.StepUntil([&] { return Read(a, 2); }, 900));
    EXPECT_EQ(a->linesRead(), (std::vector<int>{1, 2}));
}

}  // namespace
