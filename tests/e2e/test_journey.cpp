// The start of the game as a player meets it, against a real game server: the logo, the title and
// its version check, the terms, the home screen, a play and back home; and the title's outcomes
// when the server is gone, has a newer version or answers nonsense.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "flow/scene_change_manager.h"
#include "home/charactor_select_manager.h"
#include "home/home_fixture.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "puzzle/puzzle_manager.h"
#include "record/save_data.h"
#include "title/title_manager.h"

namespace {

using home_test::ActiveScene;
using home_test::OpenDialogs;
using home_test::ServedGame;
using home_test::StepServed;

// Searches below o depth first, children in order, and never tests o itself. An inactive child
// with the right name is passed over, but its own children are still searched. The name must match
// exactly, "(Clone)" included.
platform::GameObject* FindDeep(platform::GameObject* o, const std::string& name) {
    for (const auto& c : o->children()) {
        if (c->name == name && c->activeInHierarchy()) return c.get();
        if (platform::GameObject* f = FindDeep(c.get(), name)) return f;
    }
    return nullptr;
}

/// Taps the button of the topmost open dialog through the pointer.
void TapDialog(test::Harness& h, const char* button) {
    // The last entry counts as the topmost dialog. A failed ASSERT here leaves only this helper:
    // the calling test runs on, so its next wait or check has to notice that nothing was closed.
    std::vector<DialogSetting*> open = OpenDialogs(h);
    ASSERT_FALSE(open.empty()) << "a dialog is open";
    platform::GameObject* b = FindDeep(open.back()->gameObject(), button);
    ASSERT_NE(b, nullptr) << button;
    // The button is looked up before these frames and tapped after them, so the dialog must stay
    // alive while its animation runs.
    h.Step(20);  // the opening animation
    h.Tap(b);
}

/// The scene is active and the change's cover no longer takes taps.
bool Reached(test::Harness& h, const std::string& scene, int frames = 1200) {
    // The active scene alone is not enough, because the cover can still swallow a tap for some
    // frames after the change. The frames argument is a limit, not a fixed wait; running out gives
    // false, which callers assert on.
    return StepServed(
        h,
        [&] {
            // Looked up again on each check. A missing manager or component counts as "not there
            // yet" instead of crashing the wait.
            platform::GameObject* m = h.Find("Manager");
            auto* change = m != nullptr ? m->GetComponent<SceneChangeManager>() : nullptr;
            return ActiveScene(h) == scene && change != nullptr && change->checkFeeding() &&
                   !change->screen->raycastTarget;
        },
        frames);
}

// Null when the title's object or its component is missing, so a test can assert on it before use.
TitleManager* Title(test::Harness& h) {
    platform::GameObject* o = h.Find("TitleManager");
    return o != nullptr ? o->GetComponent<TitleManager>() : nullptr;
}

// Unlike Title, this has no null check: call it only once Reached has succeeded, which proves that
// the manager and its component exist.
SceneChangeManager* Changes(test::Harness& h) {
    return h.Find("Manager")->GetComponent<SceneChangeManager>();
}

TEST(Journey, LogoTitleHomePlayAndHomeAgain) {
    ServedGame g(true, false);  // a new player
    test::Harness& h = *g.h;
    h.BootGame();
    ASSERT_TRUE(Reached(h, "Logo", 10));
    ASSERT_TRUE(Reached(h, "Title", 600)) << "the logo moves on to the title";
    h.Step(40);
    h.Tap(h.Find("TapArea"));
    // The terms appear only after the server's answer to the version check, hence a wait with
    // StepServed and not a fixed number of frames.
    ASSERT_TRUE(StepServed(h, [&] { return !OpenDialogs(h).empty(); })) << "the terms for a new player";
    EXPECT_EQ(OpenDialogs(h).back()->titleText->text, "利用規約");
    EXPECT_TRUE(OpenDialogs(h).back()->ScrollText->text.find("利用規約") != std::string::npos);
    TapDialog(h, "CloseButton");
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("TitleEffect(Clone)") != nullptr; }, 60))
        << "the title effect";
    ASSERT_TRUE(Reached(h, "CharacterSelect", 600));
    // This pointer belongs to the home scene just loaded. It must not be used after the play has
    // replaced that scene, so it is fetched again on the way back.
    CharactorSelectManager* home = g.Home();
    ASSERT_TRUE(StepServed(h, [&] { return home != nullptr && !home->updateWait; }))
        << "live against the server";
    // The welcome, the day's bonus and then the name: closed from the top down.
    for (int i = 0; i < 3; ++i) {
        // Each dialog gets its own wait, since the next may open only after the one above it has
        // closed. The frames after the tap let the closed dialog go, so that the next turn does
        // not find it again.
        ASSERT_TRUE(StepServed(
            h, [&] { return !OpenDialogs(h).empty(); }, 120))
            << "first-play dialog " << i;
        TapDialog(h, "CloseButton");
        h.Step(20);
    }
    h.Step(5);
    // Hearts are indexed from 0, so index 4 is the fifth. With all five there is nothing to wait
    // for, and the timer reads 00:00.
    EXPECT_TRUE(home->hearts[4]->activeSelf()) << "five hearts";
    EXPECT_EQ(h.Label("HeartAtTimeText"), "00:00");

    h.Tap(h.Find("PuzzleButton"));
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("PuzzleDialog(Clone)") != nullptr; }, 60))
        << "the preparation";
    h.Step(20);
    h.Tap(h.Find("PuzzleDialog(Clone)/Window/StartButton"));
    ASSERT_TRUE(Reached(h, "puzzle", 600)) << "its start button starts a play";
    // Five hearts less one for the play leaves 4. Both this and the play count are already changed
    // when the puzzle scene is reached, before the play has run.
    EXPECT_EQ(platform::Prefs::GetInt("PP_HEART"), 4) << "paid with a heart";
    EXPECT_EQ(SaveData::Instance().playCount, 1);
    // The time is cut short only once the play has started, so the end comes through the running
    // play's own countdown.
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 600));
    PuzzleManager::Current()->nowSeconds = 0.2f;  // jump to the end of the play
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("HomeButton") != nullptr; }, 1200)) << "the result screen";
    // The button exists before the result screen has finished appearing, so being found is not
    // taken as ready for a tap.
    h.Step(240);
    h.Tap(h.Find("HomeButton"));
    ASSERT_TRUE(Reached(h, "CharacterSelect", 600)) << "ホームへ lands home";
    // Home is a newly loaded scene with a new manager; the earlier pointer belonged to the one
    // that was left.
    home = g.Home();
    ASSERT_TRUE(StepServed(h, [&] { return home != nullptr && !home->updateWait; }));
    h.Step(2);
    // Two neighbouring hearts pin the number: index 3 shown and index 4 hidden means four, which
    // is 5 - 1.
    EXPECT_TRUE(home->hearts[3]->activeSelf());
    EXPECT_FALSE(home->hearts[4]->activeSelf()) << "four hearts after the play";
    // The four changes are Logo to Title, Title to CharacterSelect, CharacterSelect to puzzle and
    // puzzle to CharacterSelect. Booting into the logo is not one of them, and the count carries
    // on across scenes.
    EXPECT_EQ(Changes(h)->changeStartedCount(), 4) << "logo, title, play, home";
    // Reads the server's log afresh at each call, so it can be polled. The comparison adds 1 for a
    // line that names the upload and 0 for others.
    auto uploads = [&] {
        int n = 0;
        for (const std::string& line : g.server.LogLines())
            n += line.find("/SetSaveData.php") != std::string::npos;
        return n;
    };
    // Polled because the last upload may still be under way when home is live. At least four, not
    // exactly four, so that further uploads do no harm.
    EXPECT_TRUE(StepServed(
        h, [&] { return uploads() >= 4; }, 600))
        << "every scene change uploads the record";

    // A second play, quit from the pause menu.
    h.Tap(h.Find("PuzzleButton"));
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("PuzzleDialog(Clone)") != nullptr; }, 60));
    h.Step(20);
    h.Tap(h.Find("PuzzleDialog(Clone)/Window/StartButton"));
    ASSERT_TRUE(Reached(h, "puzzle", 600));
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 600));
    h.Tap(h.Find("PauseButton"));
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("QuitButton") != nullptr; }, 60));
    h.Step(20);
    h.Tap(h.Find("QuitButton"));
    // Quitting may ask first.
    StepServed(
        h, [&] { return !OpenDialogs(h).empty() || ActiveScene(h) == "CharacterSelect"; }, 120);
    // The result of the wait above is not checked, since both outcomes are allowed: a question is
    // answered with yes, no question needs nothing. If neither came, the wait for home below
    // fails.
    if (!OpenDialogs(h).empty()) TapDialog(h, "YesButton");
    ASSERT_TRUE(Reached(h, "CharacterSelect", 600)) << "やめる lands home";
}

TEST(Journey, WithTheServerStoppedTheTitleSaysSoAndReturnsToTheLogo) {
    ServedGame g;
    test::Harness& h = *g.h;
    h.BootGame("Title");
    ASSERT_TRUE(Reached(h, "Title", 10));
    // Stopped after the title is up but before the tap, so it is the version request that fails
    // and not the boot.
    g.server.StopServer();
    h.Step(30);
    h.Tap(h.Find("TapArea"));
    // Checked directly after the tap, before waiting for anything, because the overlay is gone
    // again once the request has failed.
    EXPECT_NE(h.Find("ServerLoading(Clone)"), nullptr) << "the waiting overlay";
    ASSERT_TRUE(StepServed(
        h, [&] { return !OpenDialogs(h).empty(); }, 1200));
    EXPECT_EQ(h.Find("ServerLoading(Clone)"), nullptr) << "the overlay goes with the answer";
    EXPECT_EQ(OpenDialogs(h).back()->titleText->text, "接続エラー");
    EXPECT_EQ(OpenDialogs(h).back()->discriptionText->text, "サーバーに接続できませんでした...");
    TapDialog(h, "CloseButton");
    // The server is still stopped here: the way from the logo to the title must work without it.
    ASSERT_TRUE(Reached(h, "Logo", 600));
    ASSERT_TRUE(Reached(h, "Title", 600)) << "and the logo leads back to the title";
}

TEST(Title, VersionOutcomes) {
    // Despite its name, firstPlay is true for a player who has already played: false leads to the
    // terms, true skips them. Only a server version above the app's blocks the title, as 2.0
    // against 1.0 does; 1.10 against 1.9 does not.
    struct Case {
        const char* name;
        const char* serverVersion;
        const char* appVersion;
        bool firstPlay;
        const char* dialogTitle;  // "" = none: straight to the title effect
    } cases[] = {
        {"1.10 reads as 1.1, below 1.9: on to the terms", "1.10", "1.9", false, "利用規約"},
        {"equal versions, a player who has played: straight on", "1.0", "1.0", true, ""},
        {"a newer version blocks the title", "2.0", "1.0", true, "おしらせ"},
        {"our own version unreadable", "1.0", "one", true, "エラー"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and game for each row, so no setting, record or open dialog carries over to
        // the next.
        ServedGame g;
        test::Harness& h = *g.h;
        ASSERT_TRUE(g.server.storage().SetSetting("latest_version", c.serverVersion));
        // Set after the game exists, because the record belongs to the running game, and before
        // the boot, so that the title starts with it.
        SaveData::Instance().firstPlay = c.firstPlay;
        h.BootGame("Title");
        ASSERT_TRUE(Reached(h, "Title", 10));
        h.Step(2);
        TitleManager* t = Title(h);
        ASSERT_NE(t, nullptr);
        // The title's object exists only once the scene has loaded, and the versions are compared
        // after the tap, so this is the place to replace the app's version.
        t->appVersion = c.appVersion;
        h.Tap(h.Find("TapArea"));
        h.Tap(h.Find("TapArea"));  // a second tap while the request runs is ignored
        if (std::string(c.dialogTitle).empty()) {
            EXPECT_TRUE(StepServed(
                h, [&] { return h.Find("TitleEffect(Clone)") != nullptr; }, 600))
                << "no dialog: the title effect at once";
            EXPECT_TRUE(OpenDialogs(h).empty());
            EXPECT_TRUE(Reached(h, "CharacterSelect", 600));
            continue;
        }
        ASSERT_TRUE(StepServed(
            h, [&] { return !OpenDialogs(h).empty(); }, 600));
        // Two taps but one dialog: the second tap started no request of its own.
        EXPECT_EQ(OpenDialogs(h).size(), 1u) << "one request, one answer";
        EXPECT_EQ(OpenDialogs(h).back()->titleText->text, c.dialogTitle);
        // A std::string, so the comparisons below look at the text; two const char pointers would
        // compare addresses.
        const std::string title = c.dialogTitle;
        TapDialog(h, "CloseButton");
        if (title == "利用規約") {
            EXPECT_TRUE(Reached(h, "CharacterSelect", 600));
        } else if (title == "おしらせ") {
            h.Step(30);
            // The log is where the test can see that the page was opened.
            EXPECT_TRUE(h.log().Contains(t->storePageUrl)) << "the store page opens";
            EXPECT_EQ(ActiveScene(h), "Title") << "the player has to update";
            // The flag stays set after the dialog closes, and that is what makes the title ignore
            // the next tap.
            EXPECT_TRUE(t->titleTapFlag);
            h.Tap(h.Find("TapArea"));
            h.Step(30);
            EXPECT_TRUE(OpenDialogs(h).empty()) << "the title takes no more taps";
        } else {
            EXPECT_TRUE(Reached(h, "Logo", 600)) << "errors go back to the logo";
        }
    }
}

TEST(Title, VersionTexts) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"1.10", true}, {" 2.0\n", true}, {"1", true},
                 {"abc", false}, {"", false},      {"1.2.3", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TitleManager::ReadVersionNumber(c.text).has_value(), c.ok) << c.text;
    // Read as decimals, 1.10 is 1.1 and lies below 1.9, so Compare is negative. Compared part by
    // part, 10 against 9 would give the opposite order.
    EXPECT_LT(platform::DecimalNumber::Compare(*TitleManager::ReadVersionNumber("1.10"),
                                               *TitleManager::ReadVersionNumber("1.9")),
              0)
        << "1.10 is 1.1";
}

TEST(Title, CreditsOpenAndClose) {
    ServedGame g;
    test::Harness& h = *g.h;
    h.BootGame("Title");
    ASSERT_TRUE(Reached(h, "Title", 10));
    h.Step(5);
    h.Tap(h.Find("CreditButton"));
    h.Step(20);
    ASSERT_NE(h.Find("CreditDialog(Clone)"), nullptr) << "the credits";
    // A set flag would mean that the same tap had also reached the title and started the version
    // check.
    EXPECT_FALSE(Title(h)->titleTapFlag) << "the credits button is not a tap on the title";
}

// The same journey through `game --drive`, as QA runs it: the program with its own embedded server.
TEST(JourneyDrive, TheWholeStartThroughTheDriveScript) {
    namespace fs = std::filesystem;
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    ASSERT_TRUE(fs::exists(game));
    test::TempDir dir;
    // Empty, so the program starts as a new player; the three first dialogs and the final play
    // count of 1 depend on it.
    const std::string data = dir.path() + "/data";
    fs::create_directories(data);
    const std::string script =
        "until scene Title\n"
        "frames 60\n"
        "screenshot " +
        dir.path() +
        "/title.png\n"
        "tap TapArea\n"
        "dialog close\n"
        "until scene CharacterSelect\n"
        "until object BasicDialog(Clone)\n"
        "frames 120\n"    // the event banner's request and its waiting overlay are over
        "dialog close\n"  // the day's bonus
        "frames 20\n"
        "dialog close\n"  // the welcome
        "frames 20\n"
        "dialog close\n"  // the name
        "frames 60\n"
        "expect-label HeartAtTimeText 00:00\n"
        "screenshot " +
        dir.path() +
        "/home.png\n"
        "tap-text パズルスタート\n"
        "until object PuzzleDialog(Clone)\n"
        "frames 20\n"
        "tap-text スタート\n"
        "until scene puzzle\n"
        "until object ResultScreen 5000\n"
        "frames 240\n"
        "tap-text ホームへ\n"
        "until scene CharacterSelect\n"
        "frames 60\n"
        "dump " +
        dir.path() + "/state.json\n";
    ASSERT_TRUE(platform::WriteWholeFileAtomic(dir.path() + "/script.txt", script));
    // The quotes keep paths with spaces whole. Error output goes to a file for the failure
    // message, and the empty input keeps the program from waiting on a terminal.
    const std::string command = "'" + game + "' --headless --data-dir '" + data + "' --drive '" + dir.path() +
                                "/script.txt' >/dev/null 2>'" + dir.path() + "/stderr' </dev/null";
    const int status = std::system(command.c_str());
    // The exit code below has a meaning only if the process ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << platform::ReadWholeFile(dir.path() + "/stderr").value_or("");
    // A missing file becomes JSON null and broken text a discarded value, since exceptions are
    // turned off. Neither is an object, so the next check fails cleanly before any key is read.
    nlohmann::json dump = nlohmann::json::parse(
        platform::ReadWholeFile(dir.path() + "/state.json").value_or("null"), nullptr, false);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["scene"], "CharacterSelect");
    EXPECT_EQ(dump["record"]["playCount"], 1);
    EXPECT_TRUE(fs::exists(dir.path() + "/title.png"));
    EXPECT_TRUE(fs::exists(dir.path() + "/home.png"));
}

}  // namespace
