// The resident scene, the logo and the scene changes with their fades and wipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flow/manager_scene.h"
#include "flow/scene_change_manager.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/write_behind.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "support/harness.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"

using namespace platform;
using Const::SCENE_CHANGE;

namespace {

// The result is a set, so the comparisons below don't depend on load order. Two loaded scenes of
// one name would count once.
std::set<std::string> LoadedNames(Engine& e) {
    std::set<std::string> out;
    for (Scene* s : e.loadedScenes()) out.insert(s->name);
    return out;
}

// Starts the game on its logo with a fresh Harness for each test. The logo begins a scene change
// by itself, so a test that wants a change of its own first steps until Title is loaded and Idle()
// holds. Otherwise its change would overlap the logo's.
class SceneFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scenes are registered before the boot, so the logo finds a Title to move to.
        // HasScene leaves a scene that is already registered in place. The builder copies the name
        // into n because it runs later, when this loop is over.
        for (const char* name : {"Title", "CharacterSelect", "puzzle"}) {
            if (!h.engine().HasScene(name))
                h.engine().RegisterScene(
                    name, [n = std::string(name)](Scene&) { Game().CreateObject(n + "Root"); });
        }
        h.BootGame();
        h.Step(2);
        manager = h.Find("Manager")->GetComponent<SceneChangeManager>();
        ASSERT_NE(manager, nullptr);
    }
    // checkFeeding() reads true while no change is under way, and the second half asks for a cover
    // that is fully clear. The alpha is compared exactly, so a fade that ended just above 0 would
    // never count as idle and the waits would run out of frames.
    bool Idle() const { return manager->checkFeeding() && manager->screen->color.a == 0; }
    test::Harness h;
    // Borrowed from the Manager object in the resident scene. It stays valid across the scene
    // changes because ManagerScene is never swapped out in these tests.
    SceneChangeManager* manager = nullptr;
};

TEST_F(SceneFlow, TheLogoMovesToTheTitleAfterItsTimeWithOneUpload) {
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Logo"}));
    h.log().Clear();
    // The logo waits waitTime - animationTime, then the fade-out takes animationTime.
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 600));
    // Title is loaded while the cover is still on, so this second wait is needed before the scene
    // set is read. It lets the swap and the fade-in finish.
    ASSERT_TRUE(h.StepUntil([&] { return Idle(); }, 600));
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Title"}));
    EXPECT_EQ(h.engine().activeScene()->name, "Title");
    EXPECT_EQ(manager->changeStartedCount(), 1)
        << "every change, the first one included, tells its subscribers once";
    EXPECT_FALSE(manager->screen->raycastTarget) << "the cover lets taps through again";
}

TEST_F(SceneFlow, AWipeOutAndAPlainFadeInBothEndAtFeed) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    // The wipe is a field set ahead of the call and is used up by that one change. feedInChange is
    // left alone here, so the same change covers with a wipe and uncovers with the plain fade.
    manager->feedOutChange = SCENE_CHANGE::RADIAL90;
    manager->ChangeScene("CharacterSelect");
    // The checks on type and fill need the wipe to have begun and still be running. Five frames
    // fall inside it, and a much longer wait would meet the fade-in, which turns the image back to
    // Simple.
    h.Step(5);
    EXPECT_EQ(manager->screen->type, ImageType::Filled) << "a radial wipe covers the screen";
    EXPECT_EQ(manager->screen->fillMethod, FillMethod::Radial90);
    EXPECT_GE(manager->screen->fillOrigin, 0);
    EXPECT_LE(manager->screen->fillOrigin, 2) << "one of the first three starting points";
    EXPECT_TRUE(manager->screen->raycastTarget) << "the cover catches taps while it covers";
    // Both halves are needed: a clear cover alone could belong to the old scene, and the new scene
    // can be active while it is still covered.
    ASSERT_TRUE(
        h.StepUntil([&] { return Idle() && h.engine().activeScene()->name == "CharacterSelect"; }, 900));
    // Both fields read FEED once the change is over, so a wipe never carries over to a later
    // change that sets none.
    EXPECT_EQ(manager->feedOutChange, SCENE_CHANGE::FEED);
    EXPECT_EQ(manager->feedInChange, SCENE_CHANGE::FEED);
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "the fade-in was the plain fade";
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "CharacterSelect"}));
}

// A scene built in steps is shown after the cover's fade-in as a scene built in one frame is, the
// cover on for exactly as long: the frames of its steps come out of the wait under the cover.
TEST_F(SceneFlow, AScenesBuiltInStepsKeepTheCoverOnAsLongAsOneBuiltInOneFrame) {
    // The reference case: its builder leaves nothing for later, so the scene is complete when the
    // builder returns.
    h.engine().RegisterScene("OnePart", [](Scene&) { Game().CreateObject("OnePartRoot"); });
    // The root is created at once and four more objects, Part0 to Part3, are queued through
    // BuildLater. Each queued step copies i, since the loop has ended by the time it runs.
    h.engine().RegisterScene("InSteps", [](Scene& scene) {
        Game().CreateObject("InStepsRoot");
        for (int i = 0; i < 4; ++i)
            scene.BuildLater([i] { Game().CreateObject("Part" + std::to_string(i)); });
    });
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    // Frame numbers counted from the ChangeScene call, starting at 1. The value -1 means that the
    // moment has not been seen.
    struct Timing {
        int covered = -1, shown = -1, clear = -1;
    };
    // Runs one change to its end and notes when things happened. It has to start from an idle
    // cover for two runs to be comparable: the wait above provides that for the first call, and
    // the first call ends idle for the second. It uses EXPECT because googletest's ASSERT macros
    // only work in functions that return void, and this one returns its timing.
    auto change = [&](const std::string& scene) {
        Timing t;
        EXPECT_TRUE(manager->ChangeScene(scene));
        // The loop ends as soon as the change is over, or after 300 frames with clear still at -1.
        for (int frame = 1; frame <= 300 && t.clear < 0; ++frame) {
            h.Step();
            if (t.covered < 0 && manager->screen->color.a == 1) t.covered = frame;
            if (t.shown < 0 && manager->screen->color.a < 1) t.shown = frame;
            // The scene name is part of the condition so that a clear cover over the previous
            // scene doesn't count as the end of the change.
            if (Idle() && h.engine().activeScene()->name == scene) t.clear = frame;
        }
        return t;
    };
    const Timing one = change("OnePart");
    const Timing steps = change("InSteps");
    // Without this check two changes that both failed to finish would compare equal at -1 and the
    // test would pass.
    ASSERT_GT(one.clear, 0) << "the one-part change ends";
    EXPECT_EQ(steps.covered, one.covered) << "the fade-out is the same";
    EXPECT_EQ(steps.shown, one.shown) << "the fade-in starts in the same frame of the change";
    EXPECT_EQ(steps.clear, one.clear) << "and ends in the same frame";
    EXPECT_NE(h.Find("Part3"), nullptr) << "with the whole scene built";
}

TEST_F(SceneFlow, AChangeToAMissingSceneIsLoggedAndStaysWhereItIs) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    h.log().Clear();
    // No scene is registered under this name. The 120 frames that follow give a wrongly started
    // change time to swap the scenes, which the comparison of loaded names would show.
    manager->ChangeScene("Adventure");
    h.Step(120);
    EXPECT_TRUE(h.log().Contains("Adventure")) << "the missing name is logged";
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "Title"}));
    EXPECT_EQ(manager->screen->color.a, 0) << "nothing was covered";
}

TEST_F(SceneFlow, ARefusedChangeDropsItsWipesAndTheNextChangeUsesItsOwn) {
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") && Idle(); }, 900));
    h.log().Clear();
    // Both fields get values other than FEED, so the reset is visible for each of them.
    manager->feedOutChange = SCENE_CHANGE::RADIAL90;
    manager->feedInChange = SCENE_CHANGE::RADIAL180;
    // No frame is run between this call and the checks below. The refusal, the log line and the
    // dropping of the wipes must therefore all happen inside ChangeScene itself.
    EXPECT_FALSE(manager->ChangeScene("Adventure")) << "the caller learns at once that nothing changes";
    EXPECT_TRUE(h.log().Contains("no scene named 'Adventure'"));
    EXPECT_EQ(manager->feedOutChange, SCENE_CHANGE::FEED) << "the refused change's wipes are dropped";
    EXPECT_EQ(manager->feedInChange, SCENE_CHANGE::FEED);
    EXPECT_TRUE(manager->checkFeeding()) << "no change is under way";
    EXPECT_FALSE(manager->screen->raycastTarget) << "the cover lets taps through";
    // The next change, which sets no wipe of its own, is the plain fade.
    EXPECT_TRUE(manager->ChangeScene("CharacterSelect"));
    // The fade has to be caught midway: the alpha is already above 0, and the image type shows
    // which kind of cover is in use.
    h.Step(5);
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "a plain fade, not the refused wipe";
    EXPECT_GT(manager->screen->color.a, 0) << "the fade is under way";
    ASSERT_TRUE(
        h.StepUntil([&] { return Idle() && h.engine().activeScene()->name == "CharacterSelect"; }, 900));
    EXPECT_EQ(manager->screen->type, ImageType::Simple) << "and so is its fade-in";
}

// SceneFlow is not used here because its set-up boots the game, and this hook has to be handed
// over before the boot.
TEST(SceneChangeHook, SubscribersRunOncePerChangeWithTheScreenCovered) {
    test::Harness h;
    h.engine().RegisterScene("Title", [](Scene&) { Game().CreateObject("TitleRoot"); });
    std::vector<float> coverAtCall;
    std::vector<std::string> loadedAtCall;
    // The callback receives the Manager object while the resident scene is being built. That is
    // early enough to subscribe before the logo starts its change.
    AddResidentComponents(h.engine(), [&](GameObject& manager) {
        auto* change = manager.GetComponent<SceneChangeManager>();
        ASSERT_NE(change, nullptr) << "the shell's managers are on Manager before the layers above";
        // The hook records what it sees at the moment of the call, because both the cover and the
        // scene list are different once the change goes on. It captures the vectors by reference,
        // so they must outlive each change this test runs.
        change->AddChangeStartedHook([&, change] {
            coverAtCall.push_back(change->screen->color.a);
            std::string names;
            // Unlike LoadedNames this keeps order and duplicates. A space follows each name, so
            // the expected text ends in one.
            for (Scene* s : h.engine().loadedScenes()) names += s->name + " ";
            loadedAtCall.push_back(names);
        });
    });
    h.BootGame();
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 600));
    // Further frames after the title has loaded, so that a second call of the hook for the same
    // change would be counted.
    h.Step(60);
    // ASSERT is needed because element 0 is read next, which would be out of bounds if the hook
    // had not run.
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
    // The wait stops in the middle of the swap, and the second ChangeScene follows without a frame
    // in between. That puts the second request inside the first one's swap.
    ASSERT_TRUE(h.StepUntil([&] { return manager->changeFlag; }, 300)) << "the first change swaps scenes";
    manager->ChangeScene("puzzle");
    // The second fade-out found the swap at its first step, cleared the flags and ended at once;
    // its change went on with the cover black and swaps the scenes itself.
    EXPECT_FALSE(manager->feedingFlag);
    EXPECT_TRUE(manager->changeFlag) << "set again by the second change's swap";
    EXPECT_EQ(manager->screen->color, Color(0, 0, 0, 1));
    EXPECT_EQ(manager->changeStartedCount(), 3) << "logo, first and second change";
    h.Step(600);
    // CharacterSelect was requested first but must not be left loaded beside puzzle. The resident
    // scene and the last request are all that remain.
    EXPECT_EQ(LoadedNames(h.engine()), (std::set<std::string>{"ManagerScene", "puzzle"}));
    EXPECT_EQ(h.engine().activeScene()->name, "puzzle");
}

// The open notices (dialogs of the resident scene's SaveNotice).
std::vector<DialogSetting*> Notices(Engine& e) {
    // A dialog that is closing still counts until its object is gone, so the tests wait for this
    // list to become empty after a tap. The pointers are borrowed, so the list is fetched again
    // after frames in which a dialog may have been destroyed.
    std::vector<DialogSetting*> out;
    for (DialogSetting* d : e.FindObjectsOfType<DialogSetting>())
        if (d->gameObject()->scene()->name == "ManagerScene") out.push_back(d);
    return out;
}

TEST(SaveNotice, AnUnreadableSaveFileIsKeptAsideAndThePlayerToldOnceWhateverTheFirstScene) {
    // An empty name boots the usual way, onto the logo; the other two boot straight into a scene.
    // Each pass makes its own Harness, so the notice of one pass can't be mistaken for that of the
    // next.
    for (const std::string first : {"", "Gallery", "puzzle"}) {
        const std::string what = first.empty() ? "starting on the logo" : "starting on " + first;
        test::Harness h;
        // The file must exist before the boot, which is when the record is first read. The Harness
        // comes earlier still, because it supplies the data folder.
        ASSERT_TRUE(WriteWholeFileAtomic(h.dataDir() + "/SaveData", "this is not a save file"));
        h.engine().RegisterScene("Title", [](Scene&) { Game().CreateObject("TitleRoot"); });
        h.BootGame(first);
        h.Step(3);
        auto notices = Notices(h.engine());
        ASSERT_EQ(notices.size(), 1u) << what << ": one notice, in the resident scene";
        EXPECT_EQ(notices[0]->titleText->text, "おしらせ") << what;
        // Only the start of the kept file's name is fixed, so both the notice and the folder are
        // searched for that prefix.
        EXPECT_NE(notices[0]->discriptionText->text.find("SaveData.unreadable-"), std::string::npos)
            << what << ": the notice names the kept file: " << notices[0]->discriptionText->text;
        bool keptAside = false;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        for (auto& f : std::filesystem::directory_iterator(h.dataDir()))
            if (f.path().filename().string().rfind("SaveData.unreadable-", 0) == 0) keptAside = true;
        EXPECT_TRUE(keptAside) << what << ": the unreadable file is kept under a dated name";
        // Only the logo leaves its first scene unasked, so only this pass can show that the notice
        // survives a swap.
        if (first.empty()) {
            EXPECT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Title") != nullptr; }, 900))
                << what << ": the logo moves on to the title";
            h.Step(120);
            ASSERT_EQ(Notices(h.engine()).size(), 1u) << what << ": the notice outlives the scene change";
        }
        h.Tap(Notices(h.engine())[0]->closeButtonObject.get());
        EXPECT_TRUE(h.StepUntil([&] { return Notices(h.engine()).empty(); }, 120)) << what << ": closed";
        h.Step(60);
        EXPECT_TRUE(Notices(h.engine()).empty()) << what << ": told once";
    }
}

TEST(SaveNotice, AFileThatCannotBeMovedAsideIsNeverOverwrittenAndTheNoticeSaysSo) {
    test::Harness h;
    const std::string path = h.dataDir() + "/SaveData";
    ASSERT_TRUE(WriteWholeFileAtomic(path, "precious but unreadable"));
    // The switch is global and must be on while the boot tries to move the file. It is turned off
    // before the first ASSERT, so a failure there can't leave it on for later tests.
    SetMoveFileFailForTesting(true);
    h.BootGame("Gallery");
    h.Step(3);
    SetMoveFileFailForTesting(false);
    auto notices = Notices(h.engine());
    ASSERT_EQ(notices.size(), 1u) << "the player is told";
    const std::string text = notices[0]->discriptionText->text;
    EXPECT_NE(text.find("保存しません"), std::string::npos) << "the notice says nothing is saved: " << text;
    EXPECT_EQ(text.find("unreadable-"), std::string::npos) << "and names no kept copy: " << text;
    // Gives the record a new value, so a save that went through would replace the file's text. The
    // refusal is then checked twice, by the return value and by the file's content.
    SaveData::Instance().ticketCount = 7;
    EXPECT_FALSE(SaveData::Instance().Save()) << "a save is refused";
    EXPECT_EQ(ReadWholeFile(path), "precious but unreadable") << "the file is never overwritten";
}

TEST(SaveNotice, ARecordThatCannotBeSavedIsToldOnce) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(3);
    ASSERT_TRUE(Notices(h.engine()).empty()) << "nothing to tell at first";
    // NOTE: as root a read-only folder still takes the write, so the write is made to fail.
    SetAtomicWriteFailBeforeRename(true);
    // Two failures in a row with no frame between them must still lead to a single notice.
    EXPECT_FALSE(SaveData::Instance().Save()) << "first failed save";
    EXPECT_FALSE(SaveData::Instance().Save()) << "second failed save";
    SetAtomicWriteFailBeforeRename(false);
    h.Step(3);
    auto notices = Notices(h.engine());
    ASSERT_EQ(notices.size(), 1u) << "the player is told";
    EXPECT_NE(notices[0]->discriptionText->text.find("保存できませんでした"), std::string::npos)
        << notices[0]->discriptionText->text;
    h.Tap(notices[0]->closeButtonObject.get());
    EXPECT_TRUE(h.StepUntil([&] { return Notices(h.engine()).empty(); }, 120)) << "closed";
    // This failure comes after the notice was closed. It shows that the notice is remembered as
    // told, and is not held back merely because one is already open.
    SetAtomicWriteFailBeforeRename(true);
    EXPECT_FALSE(SaveData::Instance().Save()) << "a later failed save";
    SetAtomicWriteFailBeforeRename(false);
    h.Step(3);
    EXPECT_TRUE(Notices(h.engine()).empty()) << "told once per run";
    // A failed write does not block later ones, unlike the unreadable file that could not be
    // moved, after which saves are refused.
    EXPECT_TRUE(SaveData::Instance().Save()) << "saving works again";
}

// The running game writes the record in the background: a save is handed over at once, a failed
// write is logged and told once as a failed save is, and the next save reaches the file.
TEST(SaveNotice, ABackgroundSaveThatFailsIsToldOnceAndTheNextOneIsWritten) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(3);
    SetBackgroundWrites(true);
    SetAtomicWriteFailBeforeRename(true);
    // In background mode the return value only says that the record was handed over. Success or
    // failure is known after the flush.
    EXPECT_TRUE(SaveData::Instance().Save()) << "handed to the writer";
    FlushBackgroundWrites();
    EXPECT_EQ(h.log().Count("SaveData: save failed"), 1) << "the write that failed is logged";
    EXPECT_TRUE(SaveData::Instance().Save()) << "again";
    // The flush has to come before the failure switch is turned off, or the second write could
    // still be waiting and then succeed. The flush after the first save likewise makes sure that
    // its failure is logged before the count is read.
    FlushBackgroundWrites();
    SetAtomicWriteFailBeforeRename(false);
    EXPECT_EQ(h.log().Count("SaveData: save failed"), 2) << "each failed write is logged";
    h.Step(3);
    auto notices = Notices(h.engine());
    ASSERT_EQ(notices.size(), 1u) << "the player is told once";
    EXPECT_NE(notices[0]->discriptionText->text.find("保存できませんでした"), std::string::npos)
        << notices[0]->discriptionText->text;
    SaveData::Instance().ticketCount = 42;
    EXPECT_TRUE(SaveData::Instance().Save());
    // The writer must be done before the record is read back, or the file could still hold older
    // data.
    FlushBackgroundWrites();
    SetBackgroundWrites(false);
    // Drops the record in memory, so the next Instance() has to load it from the file. Without
    // this the 42 would only prove that memory kept it.
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 42) << "read back from the file the writer wrote";
}

TEST(GamePrefs, TheSelectedHeroineReadsOneOnAFreshInstallAndIsWrittenBack) {
    test::Harness h;
    // Must be asked before SelectedHeroine(), because that getter stores its default and so
    // creates the key.
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::PP_SELECT_CHARACTOR));
    EXPECT_EQ(GamePrefs::SelectedHeroine(), Const::RUPINA);
    // A missing key reads 0, as the heart check below shows. The 1 therefore means that the getter
    // wrote its default back and did not just return it.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_SELECT_CHARACTOR), 1);
    GamePrefs::SetSelectedHeroine(Const::YUNON);
    EXPECT_EQ(GamePrefs::SelectedHeroine(), 3);
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 0) << "hearts read 0 until the first-play set-up";
}

}  // namespace
