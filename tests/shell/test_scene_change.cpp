// The resident scene, the logo and the scene changes with their fades and wipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "shell/const.h"
#include "shell/dialog_setting.h"
#include "shell/game_prefs.h"
#include "shell/manager_scene.h"
#include "shell/save_data.h"
#include "shell/scene_change_manager.h"
#include "support/harness.h"

using namespace platform;
using Const::SCENE_CHANGE;

namespace {

// Returned as a set, so the comparisons below don't depend on the order in which scenes were
// loaded; a scene loaded twice under one name would show up once.
std::set<std::string> LoadedNames(Engine& e) {
    std::set<std::string> out;
    for (Scene* s : e.loadedScenes()) out.insert(s->name);
    return out;
}

// Boots the game with three small scenes registered and leaves each test at the logo, with the
// manager in hand. Tests that need the title wait for it first, which uses up the logo's own
// change.
class SceneFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A name the engine already has keeps its own builder. The others get a scene with one
        // root object, so "Title" holds "TitleRoot"; the lambda owns a copy of the name because it
        // can run after the loop has moved on.
        for (const char* name : {"Title", "CharacterSelect", "puzzle"}) {
            if (!h.engine().HasScene(name))
                h.engine().RegisterScene(
                    name, [n = std::string(name)](Scene&) { Game().CreateObject(n + "Root"); });
        }
        // Registration comes before the boot, as the logo will ask for the title by name and a
        // change to an unknown name is refused.
        h.BootGame();
        h.Step(2);
        manager = h.Find("Manager")->GetComponent<SceneChangeManager>();
        ASSERT_NE(manager, nullptr);
    }
    // Both halves are needed: no change may be under way and the cover must be fully clear.
    // Because this can also hold before a change has begun, the waits pair it with a check on the
    // scene.
    bool Idle() const { return manager->checkFeeding() && manager->screen->color.a == 0; }
    test::Harness h;
    SceneChangeManager* manager = nullptr;
};

TEST_F(SceneFlow, TheLogoMovesToTheTitleAfterItsTimeWithOneUpload) {
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Logo"}));
    h.log().Clear();
    // The logo waits waitTime - animationTime, then the fade-out takes animationTime.
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 600));
    ASSERT_TRUE(h.StepUntil([&] { return Idle(); }, 600));
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Title"}));
    EXPECT_EQ(h.engine().activeScene()->name, "Title");
    EXPECT_EQ(manager->changeStartedCount(), 1)
        << "every change, the first one included, tells its subscribers once";
    EXPECT_FALSE(manager->screen->raycastTarget) << "the cover lets taps through again";
}

TEST_F(SceneFlow, AWipeOutAndAPlainFadeInBothEndAtFeed) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    // The kind of wipe is a field read by the change that follows, so it is set before the call.
    // feedInChange keeps FEED, which gives a radial way out and a plain way in.
    manager->feedOutChange = SCENE_CHANGE::RADIAL90;
    manager->ChangeScene("CharacterSelect");
    h.Step(5);
    EXPECT_EQ(manager->screen->type, ImageType::Filled) << "a radial wipe covers the screen";
    EXPECT_EQ(manager->screen->fillMethod, FillMethod::Radial90);
    EXPECT_GE(manager->screen->fillOrigin, 0);
    EXPECT_LE(manager->screen->fillOrigin, 2) << "one of the first three starting points";
    EXPECT_TRUE(manager->screen->raycastTarget) << "the cover catches taps while it covers";
    ASSERT_TRUE(
        h.StepUntil([&] { return Idle() && h.engine().activeScene()->name == "CharacterSelect"; }, 900));
    EXPECT_EQ(manager->feedOutChange, SCENE_CHANGE::FEED);
    EXPECT_EQ(manager->feedInChange, SCENE_CHANGE::FEED);
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "the fade-in was the plain fade";
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "CharacterSelect"}));
}

TEST_F(SceneFlow, AChangeToAMissingSceneIsLoggedAndStaysWhereItIs) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    h.log().Clear();
    manager->ChangeScene("Adventure");
    h.Step(120);
    EXPECT_TRUE(h.log().Contains("Adventure")) << "the missing name is logged";
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Title"}));
    EXPECT_EQ(manager->screen->color.a, 0) << "nothing was covered";
}

TEST_F(SceneFlow, ARefusedChangeDropsItsWipesAndTheNextChangeUsesItsOwn) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    h.log().Clear();
    manager->feedOutChange = SCENE_CHANGE::RADIAL90;
    manager->feedInChange = SCENE_CHANGE::RADIAL180;
    // No step is run before the checks below, so they read the state ChangeScene left on
    // returning.
    EXPECT_FALSE(manager->ChangeScene("Adventure")) << "the caller learns at once that nothing changes";
    EXPECT_TRUE(h.log().Contains("no scene named 'Adventure'"));
    EXPECT_EQ(manager->feedOutChange, SCENE_CHANGE::FEED) << "the refused change's wipes are dropped";
    EXPECT_EQ(manager->feedInChange, SCENE_CHANGE::FEED);
    EXPECT_TRUE(manager->checkFeeding()) << "no change is under way";
    EXPECT_FALSE(manager->screen->raycastTarget) << "the cover lets taps through";
    // The next change, which sets no wipe of its own, is the plain fade.
    EXPECT_TRUE(manager->ChangeScene("CharacterSelect"));
    // Had RADIAL90 survived the refusal, the type would be Filled at this point, as it is after 5
    // steps in the wipe test.
    h.Step(5);
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "a plain fade, not the refused wipe";
    EXPECT_GT(manager->screen->color.a, 0) << "the fade is under way";
    ASSERT_TRUE(
        h.StepUntil([&] { return Idle() && h.engine().activeScene()->name == "CharacterSelect"; }, 900));
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "and so is its fade-in";
}

// Uses a harness of its own because the hook has to be in place before the boot, while SceneFlow
// has already booted when a test body starts. The hook just records; the checks come after the
// change, from the test body.
TEST(SceneChangeHook, SubscribersRunOncePerChangeWithTheScreenCovered) {
    test::Harness h;
    h.engine().RegisterScene("Title", [](Scene&) { Game().CreateObject("TitleRoot"); });
    std::vector<float> coverAtCall;
    std::vector<std::string> loadedAtCall;
    AddResidentComponents(h.engine(), [&](GameObject& manager) {
        auto* change = manager.GetComponent<SceneChangeManager>();
        ASSERT_NE(change, nullptr) << "the shell's managers are on Manager before the layers above";
        // The pointer is captured by value since the local variable ends with the callback, while
        // the hook runs later; the two vectors live in the test body and are taken by reference.
        change->AddChangeStartedHook([&, change] {
            coverAtCall.push_back(change->screen->color.a);
            std::string names;
            for (Scene* s : h.engine().loadedScenes()) names += s->name + " ";
            loadedAtCall.push_back(names);
        });
    });
    h.BootGame();
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 600));
    h.Step(60);
    ASSERT_EQ(coverAtCall.size(), 1u) << "the logo's change to the title ran the hook once";
    EXPECT_EQ(coverAtCall[0], 1.0f) << "with the screen fully covered";
    EXPECT_EQ(loadedAtCall[0], "ManagerScene Logo ") << "before the scenes are swapped";
    auto* change = h.Find("Manager")->GetComponent<SceneChangeManager>();
    EXPECT_FALSE(change->ChangeScene("Nowhere"));
    h.Step(60);
    EXPECT_EQ(coverAtCall.size(), 1u) << "a refused change tells nobody";
}

TEST_F(SceneFlow, AChangeStartedWhileAnotherSwapsEndsItsFadeAtOnce) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    manager->ChangeScene("CharacterSelect");
    // Stops at the moment the first change has raised its flag, which is the window the second
    // call has to fall into.
    ASSERT_TRUE(h.StepUntil([&] { return manager->changeFlag; }, 300)) << "the first change swaps scenes";
    manager->ChangeScene("puzzle");
    // The second fade-out found the swap at its first step, cleared the flags and ended at once;
    // its change went on with the cover black and swaps the scenes itself.
    EXPECT_FALSE(manager->feedingFlag);
    EXPECT_TRUE(manager->changeFlag) << "set again by the second change's swap";
    EXPECT_EQ(manager->screen->color, Color(0, 0, 0, 1));
    EXPECT_EQ(manager->changeStartedCount(), 3) << "logo, first and second change";
    // Lets both changes run out. CharacterSelect must be gone as well, so the whole set is
    // compared and not just the active scene.
    h.Step(600);
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "puzzle"}));
    EXPECT_EQ(h.engine().activeScene()->name, "puzzle");
}

TEST(SaveNotice, AnUnreadableSaveFileIsKeptAsideAndThePlayerToldOnceBeforeTheTitle) {
    test::Harness h;
    ASSERT_TRUE(WriteWholeFileAtomic(h.dataDir() + "/SaveData", "this is not a save file"));
    h.engine().RegisterScene("Title", [](Scene&) { Game().CreateObject("TitleRoot"); });
    h.BootGame();
    h.Step(3);
    auto dialogs = h.engine().FindObjectsOfType<DialogSetting>();
    ASSERT_EQ(dialogs.size(), 1u) << "one notice at the logo";
    EXPECT_EQ(dialogs[0]->titleText->text, "おしらせ");
    EXPECT_FALSE(dialogs[0]->discriptionText->text.empty());
    bool keptAside = false;
    // Searching backwards from position 0 tests for a prefix; the dated rest of the name is left
    // open.
    for (auto& f : std::filesystem::directory_iterator(h.dataDir()))
        if (f.path().filename().string().rfind("SaveData.unreadable-", 0) == 0) keptAside = true;
    EXPECT_TRUE(keptAside) << "the unreadable file is kept under a dated name";
    // The same 600 steps are enough for the title to appear in the first test, so its absence here
    // means waiting, not slowness.
    h.Step(600);
    EXPECT_EQ(h.engine().GetSceneByName("Title"), nullptr) << "the logo waits for the player";
    h.Tap(dialogs[0]->closeButtonObject.get());
    EXPECT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 600))
        << "closing the notice moves on to the title";
    EXPECT_FALSE(SaveData::TakeLoadProblemNotice().has_value()) << "told once";
}

TEST(GamePrefs, TheSelectedHeroineReadsOneOnAFreshInstallAndIsWrittenBack) {
    test::Harness h;
    // Asked before the getter, because reading the heroine stores the default and would create the
    // key.
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::PP_SELECT_CHARACTOR));
    EXPECT_EQ(GamePrefs::SelectCharactor(), Const::RUPINA);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR), 1);
    GamePrefs::SetSelectCharactor(Const::YUNON);
    EXPECT_EQ(GamePrefs::SelectCharactor(), 3);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_HEART), 0) << "hearts read 0 until the first-play set-up";
}

TEST(GamePrefs, TheHeartTimeReadWhileEmptyStoresTheCurrentTime) {
    test::Harness h;
    auto now = DateTime::FromParts(2026, 12, 23, 9, 30, 0, DateTimeKind::Local);
    ASSERT_TRUE(now.has_value());
    // The clock is pinned after the ASSERT, so an early return leaves no pinned time behind.
    DateTime::SetNowForTesting(*now);
    EXPECT_EQ(GamePrefs::HeartTime(), *now);
    EXPECT_EQ(Prefs::GetString(PrefKeys::PP_HEART_TIME), now->ToBinaryText()) << "stored at the first read";
    // If the getter read the clock again it would give 11:30 here instead of 9:30.
    DateTime::SetNowForTesting(now->AddHours(2));
    EXPECT_EQ(GamePrefs::HeartTime(), *now) << "later reads keep the stored moment";
    // The time is pinned through a static call, not through the harness, so it is released by hand
    // for the tests that follow.
    DateTime::SetNowForTesting(std::nullopt);
}

}  // namespace
