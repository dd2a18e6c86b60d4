// The home screen: the server clock and its offset, the freeze until it arrives, hearts and their
// recovery, switching heroines by arrows and flicks, the rank badge, and the carousel.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "flow/play_session.h"
#include "heroine/heroine_figure.h"
#include "home/character_select.h"
#include "home/charactor_select_manager.h"
#include "home/home_fixture.h"
#include "home/icon_manager.h"
#include "missions/daily_control.h"
#include "platform/prefs.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "results/dialog_ranking.h"
#include "results/event_bunner.h"
#include "results/reword_manager.h"
#include "store/dialog_setting_shop.h"
#include "support/harness.h"
#include "tables/message_kind.h"

namespace {

using home_test::ServedGame;
using home_test::StepServed;
using platform::DateTime;
using platform::DateTimeKind;

// Dereferences what FromParts returns without checking it, so the parts passed in must form a real
// calendar date and time.
DateTime Local(int y, int mo, int d, int h, int mi, int s) {
    return *DateTime::FromParts(y, mo, d, h, mi, s, DateTimeKind::Local);
}

// TimeGapOf subtracts times of day and ignores the dates. In the first case the server is 10 s
// into its day and the device 86,390 s into its own, which gives -86,380 s, not the 20 s that
// really separate them. The second case has dates years apart and a gap of 0.
TEST(HomeClock, TheOffsetComesFromTheTimeOfDayAlone) {
    struct Case {
        const char* name;
        DateTime server, device;
        int64_t gapSeconds;
    } cases[] = {
        {"server just after midnight, device just before", Local(2026, 5, 11, 0, 0, 10),
         Local(2026, 5, 10, 23, 59, 50), -(23 * 3600 + 59 * 60 + 40)},
        {"the same time on another date", Local(2026, 5, 10, 12, 0, 0), Local(2031, 1, 2, 12, 0, 0), 0},
        {"server ahead by 1 h 1 min 1 s", Local(2026, 5, 10, 13, 1, 1), Local(2026, 5, 10, 12, 0, 0), 3661},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharactorSelectManager::TimeGapOf(c.server, c.device).count(), c.gapSeconds) << c.name;
    }
    // Server now lies on the device's previous day in the first case.
    ServedGame g(false);
    // The controller is added disabled, so the test can set timeGap and call ServerNow by itself,
    // without the screen's own start-up.
    g.h->engine().RegisterScene("Bare", [](platform::Scene&) {
        platform::Game().CreateObject("Home")->AddComponent<CharactorSelectManager>()->SetEnabled(false);
    });
    g.h->engine().LoadSceneAdditive("Bare");
    g.h->Step(1);
    auto* m = g.h->Find("Home")->GetComponent<CharactorSelectManager>();
    // Both TimeGapOf, through DateTime::Now on the next line, and ServerNow depend on this moment,
    // so it is fixed before either is used.
    DateTime::SetNowForTesting(Local(2026, 5, 10, 23, 59, 50));
    m->timeGap = CharactorSelectManager::TimeGapOf(Local(2026, 5, 11, 0, 0, 10), DateTime::Now());
    // 23:59:50 minus 86,380 s is 00:00:10 on the same date, the 10th, although the server's clock
    // reads the 11th. The test pins this result down as the expected one.
    EXPECT_EQ(m->ServerNow(), Local(2026, 5, 10, 0, 0, 10)) << "server now is the device's previous day";
}

/// A disabled controller in a bare scene: the heart rules without the screen.
class HomeHearts : public ::testing::Test {
  protected:
    ServedGame g{false};
    CharactorSelectManager* m = nullptr;
    // The one instant from which the fixed clock and the recovery moments in Set are both
    // measured. Elapsed times come out exact only while the two share it.
    DateTime now = Local(2026, 5, 10, 12, 0, 0);

    void SetUp() override {
        g.h->engine().RegisterScene("Bare", [](platform::Scene&) {
            platform::Game().CreateObject("Home")->AddComponent<CharactorSelectManager>()->SetEnabled(false);
        });
        g.h->engine().LoadSceneAdditive("Bare");
        g.h->Step(1);
        m = g.h->Find("Home")->GetComponent<CharactorSelectManager>();
        DateTime::SetNowForTesting(now);
    }
    // Writes the heart count straight into the preferences and puts the last recovery secondsAgo
    // before now. A negative value puts it in the future, as the -3340 case below needs.
    void Set(int hearts, double secondsAgo) {
        platform::Prefs::SetInt("PP_HEART", hearts);
        Hearts::SetRecoveryMoment(now.AddSeconds(-secondsAgo));
    }
};

// One heart takes 360 s here. After 1,000 s two intervals fit, so 1 heart becomes 3, the moment
// moves on by 720 s, and the 280 s left over leave 80 s to wait, shown as 01:20. With all five
// hearts back the label is 00:00, though 1,100 s also leaves a remainder. With the recovery 3,340
// s ahead, 3,700 s remain; that is 1 h 1 min 40 s, and the label drops the hour. Fractions are
// cut, so 125.7 s reads 02:05.
TEST_F(HomeHearts, RecoveryCountsWholeIntervalsAndCarriesTheRest) {
    struct Case {
        const char* name;
        int hearts;
        double elapsed;
        int heartsAfter;
        double lastMoved;  // seconds lastRcoveryTime moved forward
        const char* label;
    } cases[] = {
        {"4 hearts at exactly 360 s: not yet", 4, 360, 4, 0, "00:00"},
        {"2 hearts after 1,100 s: three come back", 2, 1100, 5, 1080, "00:00"},
        {"1 heart after 1,000 s: two come back", 1, 1000, 3, 720, "01:20"},
        {"server now before the last recovery: 3,700 s left shows minutes and seconds", 2, -3340, 2, 0,
         "01:40"},
        {"0 hearts after 125.7 s", 0, 234.3, 0, 0, "02:05"},
    };
    for (const Case& c : cases) {
        Set(c.hearts, c.elapsed);
        // Read before the update, because the update itself moves the stored moment forward. The
        // difference shows that it moves by whole intervals and not to the present, which would
        // throw away the time already waited.
        const DateTime before = Hearts::RecoveryMoment();
        m->UpdateActionPointStatus();
        EXPECT_EQ(m->heartPoint(), c.heartsAfter) << c.name;
        EXPECT_DOUBLE_EQ(Hearts::RecoveryMoment().SecondsSince(before), c.lastMoved) << c.name;
        EXPECT_EQ(m->GetRestRecoveryTimeLabel(), c.label) << c.name;
    }
    // The fifth heart comes at the first update after the instant.
    Set(4, 360);
    m->UpdateActionPointStatus();
    // One millisecond is enough, since the comparison with the interval is strict: 360 s gives
    // nothing, 360.001 s gives the heart.
    DateTime::SetNowForTesting(now.AddSeconds(0.001));
    m->UpdateActionPointStatus();
    EXPECT_EQ(m->heartPoint(), 5) << "just past the interval";
}

TEST_F(HomeHearts, UsingAHeart) {
    // The stored moment is 5,000 s old, more than thirteen intervals. If using a heart from a full
    // set kept that moment, the next update would hand the heart straight back; that is why it has
    // to be reset to now.
    Set(5, 5000);
    ASSERT_TRUE(m->UseActionPoint()) << "with 5";
    EXPECT_EQ(m->heartPoint(), 4);
    EXPECT_EQ(Hearts::RecoveryMoment(), now) << "using one of five starts a fresh countdown now";
    m->UpdateActionPointStatus();
    // No time has passed since the reset, so the whole 360 s interval remains.
    EXPECT_EQ(m->GetRestRecoveryTimeLabel(), "06:00");

    // Below five hearts a countdown is already running, 100 s in. Spending another heart must not
    // restart it, or the player would lose the time already waited.
    Set(3, 100);
    const DateTime running = Hearts::RecoveryMoment();
    ASSERT_TRUE(m->UseActionPoint()) << "with 3";
    EXPECT_EQ(m->heartPoint(), 2);
    EXPECT_EQ(Hearts::RecoveryMoment(), running) << "the running countdown is left alone";

    // The key is removed, not set to 0, to cover a record with no heart count. It reads as no
    // hearts, and the refused use must not create the key as a side effect.
    platform::Prefs::DeleteKey("PP_HEART");
    EXPECT_FALSE(m->UseActionPoint()) << "no hearts";
    EXPECT_FALSE(platform::Prefs::HasKey("PP_HEART")) << "nothing is stored";
}

// RecoverySeconds is a stored value that OnTapReturnButton works out again from the equipped icon.
// Changing setIconId alone leaves it as it was, in either direction.
TEST_F(HomeHearts, TheRecoveryIconShortensTheIntervalFromTheNextReturn) {
    SaveData::Instance().setIconId = 18;
    m->OnTapReturnButton();
    EXPECT_EQ(m->RecoverySeconds, 300) << "icon 18 at once on return";
    // 650 s is two intervals of 300 s and 50 s more, so 1 heart becomes 3 and 250 s remain, shown
    // as 04:10. At 360 s only one heart would have come back.
    Set(1, 650);
    m->UpdateActionPointStatus();
    EXPECT_EQ(m->heartPoint(), 3) << "two intervals of 300 s";
    EXPECT_EQ(m->GetRestRecoveryTimeLabel(), "04:10");
    SaveData::Instance().setIconId = 0;
    EXPECT_EQ(m->RecoverySeconds, 300) << "unequipped, it waits for the return";
    m->OnTapReturnButton();
    EXPECT_EQ(m->RecoverySeconds, 360);
}

TEST_F(HomeHearts, TheCountdownTextFollowsTheFormatVectors) {
    std::ifstream in(test::VectorPath("format.json"));
    // Exceptions are turned off, so a missing or malformed file yields a discarded value. The
    // is_object check below then fails the test cleanly.
    nlohmann::json vectors = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(vectors.is_object());
    // Keeps the count below five, because a full set is expected to show 00:00 whatever time is
    // left.
    Set(2, 0);
    int negative = 0;
    for (const auto& c : vectors["timespan_mm_ss"]["cases"]) {
        // The vectors hold x as text, so it is converted before it goes straight into
        // restRecoveryTime, the value the label is made from. UpdateActionPointStatus is not
        // called here, as the test supplies the time itself.
        const double x = std::stod(c["x"].get<std::string>());
        m->restRecoveryTime = x;
        EXPECT_EQ(m->GetRestRecoveryTimeLabel(), c["formatted"].get<std::string>()) << "x = " << x;
        if (x < 0) ++negative;
    }
    // Guards the loop above: without a negative case in the file, that part of the formatting
    // would pass untested.
    EXPECT_GT(negative, 0) << "the vectors hold negative spans";
}

TEST(HomeScreen, FrozenUntilTheServerClockArrivesThenLive) {
    ServedGame g;
    DateTime::SetNowForTesting(Local(2026, 5, 10, 12, 0, 0));  // the server's clock: no offset
    platform::Prefs::SetInt("PP_HEART", 3);
    g.h->BootGame("CharacterSelect");
    // Home() is null until the scene has built its controller, so the frozen state can be checked
    // only after this wait.
    ASSERT_TRUE(g.h->StepUntil([&] { return g.Home() != nullptr; }, 10));
    EXPECT_EQ(g.h->engine().time().timeScale, 0.0f) << "frozen from creation";
    EXPECT_TRUE(g.Home()->updateWait);
    ASSERT_TRUE(StepServed(*g.h, [&] { return !g.Home()->updateWait; }));
    EXPECT_EQ(g.h->engine().time().timeScale, 1.0f) << "live once the clock is in";
    EXPECT_TRUE(g.Home()->isLive());
    g.h->Tap(g.h->Find("DailyWindow")->FindChild("Tab"));
    EXPECT_TRUE(g.h->Find("DailyWindow")->GetComponent<DailyControl>()->isOpen()) << "and takes taps";
    g.h->Step(2);
    // The heart pictures are indexed from 0: with three hearts, index 2 is the last one shown and
    // index 3 the first one hidden.
    EXPECT_TRUE(g.Home()->hearts[2]->activeSelf()) << "three hearts drawn";
    EXPECT_FALSE(g.Home()->hearts[3]->activeSelf());
    EXPECT_EQ(g.h->Label("TicketCount"), "0");
    EXPECT_EQ(g.h->Label("ScoreText"), "100") << "base score";
    EXPECT_EQ(g.h->Label("ComboText"), "10.0") << "combo rate 0.1 in percent, one decimal";
    EXPECT_TRUE(StepServed(*g.h, [&] { return g.h->Label("RankingText") == "-"; })) << "no rank yet";

    // Pause: frozen at once; resume asks the clock again and goes live.
    g.h->engine().NotifyPause(true);
    g.h->Step(1);
    EXPECT_TRUE(g.Home()->updateWait) << "paused";
    EXPECT_EQ(g.h->engine().time().timeScale, 0.0f);
    // Resuming does not thaw the screen by itself. updateWait stays set until a fresh server clock
    // arrives, because the time spent paused is unknown to the old offset.
    g.h->engine().NotifyPause(false);
    g.h->Step(1);
    EXPECT_TRUE(g.Home()->updateWait) << "still waiting for the new clock";
    EXPECT_FALSE(g.Home()->isLive());
    ASSERT_TRUE(StepServed(*g.h, [&] { return !g.Home()->updateWait; })) << "live again";
    EXPECT_TRUE(g.Home()->isLive());

    // Resume with the server gone: the connection-error dialog leads to the title.
    g.server.StopServer();
    g.h->engine().NotifyPause(true);
    g.h->engine().NotifyPause(false);
    ASSERT_TRUE(StepServed(
        *g.h, [&] { return home_test::DialogTitled(*g.h, "接続エラー") != nullptr; }, 1200));
    DialogSetting* d = home_test::DialogTitled(*g.h, "接続エラー");
    EXPECT_TRUE(g.Home()->updateWait) << "the screen never becomes live";
    // The time scale is back at 1 while updateWait still holds, so the two are not
    // interchangeable: a time scale of 1 does not mean that the screen is live.
    EXPECT_EQ(g.h->engine().time().timeScale, 1.0f);
    d->OnTapCloseButton();
    EXPECT_TRUE(g.h->StepUntil([&] { return home_test::ActiveScene(*g.h) == "Title"; }, 600));
}

/// A listening socket that never answers: the clock request stays out until its time-out.
struct SilentServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // The address is zeroed, so the port is 0 and the system picks a free one. Since the socket
    // listens but nothing calls accept, a client can still connect through the backlog and send
    // its request, then gets no reply. That differs from a closed port, which would refuse at
    // once.
    SilentServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        // Asks the socket which port it was given. The answer is in network byte order, hence the
        // ntohs.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

TEST(HomeScreen, NothingTakesATapBeforeTheScreenIsLive) {
    ServedGame g(false, false);  // a new player
    SilentServer silent;
    // Set after ServedGame is built and before the boot, so that the home's clock request goes to
    // the silent socket.
    ServerConnection::SetServerUrl("http://127.0.0.1:" + std::to_string(silent.port) + "/");
    g.h->BootGame("CharacterSelect");
    ASSERT_TRUE(g.h->StepUntil([&] { return g.h->Find("PuzzleButton") != nullptr; }, 30));
    g.h->Step(10);
    // The taps below prove something only while the clock request is pending, so this stops the
    // test if the wait has already ended.
    ASSERT_TRUE(g.Home()->updateWait) << "the clock is still out";
    EXPECT_FALSE(g.Home()->isLive());
    // One button for each way in: starting a play, switching heroine, opening the shop and opening
    // the daily window. The checks after the loop cover each of them in turn.
    for (platform::GameObject* button :
         {g.h->Find("PuzzleButton"), g.h->Find("LeftButton"), g.h->Find("TicketButton"),
          g.h->Find("DailyWindow")->FindChild("Tab")}) {
        g.h->Tap(button);
        g.h->Step(5);
    }
    EXPECT_EQ(g.h->Find("PuzzleDialog(Clone)"), nullptr) << "no play before the first-play set-up";
    EXPECT_EQ(g.h->Find("ShopingDialog(Clone)"), nullptr);
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 1);
    EXPECT_FALSE(g.h->Find("DailyWindow")->GetComponent<DailyControl>()->isOpen());
    // The save record must be untouched as well: a play begun here would count before the
    // first-play set-up has run.
    EXPECT_FALSE(SaveData::Instance().firstPlay);
    EXPECT_EQ(SaveData::Instance().playCount, 0);
}

TEST(HomeScreen, WithoutTheServerTheFirstPlayIsNotSetUp) {
    ServedGame g(false);
    g.h->BootGame("CharacterSelect");
    ASSERT_TRUE(StepServed(
        *g.h, [&] { return home_test::DialogTitled(*g.h, "接続エラー") != nullptr; }, 1200));
    EXPECT_EQ(home_test::DialogTitled(*g.h, "接続エラー")->discriptionText->text,
              "サーバーに接続できませんでした...");
    // The log is read once the error dialog is up. The absence of this message shows that the
    // set-up was not attempted and then turned down, but skipped altogether.
    EXPECT_FALSE(g.h->log().Contains("first-play set-up and the daily grants are not"))
        << "not even asked for";
}

// Heroines run in a ring of three, and the two inputs have opposite senses: a flick to the right
// and the left arrow both go to the next one (3 to 1), while a flick to the left and the right
// arrow go to the previous one (1 to 3).
TEST(HomeScreen, SwitchingHeroines) {
    ServedGame g;
    CharactorSelectManager* m = g.BootLiveHome();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(CharactorSelectManager::selectCharactorIndex(), 1) << "a new player has rupina";

    // Flicks through the real pointer. The threshold is 120 screen pixels; the harness's screen is
    // 540 x 960, 1.5 pixels a canvas unit: 80 units (exactly 120 pixels) does nothing, 81 switches.
    platform::Vec2 from{-60, 0};
    g.h->Drag(from, {from.x + 80, 0});
    // Long enough for a switch to take effect had there been one, so the unchanged index means the
    // flick was refused.
    g.h->Step(20);
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 1) << "exactly 120 pixels";
    EXPECT_FALSE(m->touchPressed) << "the press is forgotten after the release";
    // Sets the index directly, without a switch, so no guard time is started and the next flick
    // can follow at once. Starting at 3 also tests the wrap to 1.
    CharactorSelectManager::SetSelectCharactorIndex(3);
    g.h->Drag(from, {from.x + 81, 0});
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 1) << "121.5 pixels right: yunon to rupina";
    // processWait is the guard that a switch raises. Further switches are ignored until it runs
    // out, which is why steps are taken between the gestures.
    EXPECT_TRUE(m->processWait);
    g.h->Step(20);
    g.h->Drag({60, 0}, {-30, 0});
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 3) << "135 pixels left: rupina to yunon";
    g.h->Step(20);

    // Arrows and the 0.25 s guard.
    g.h->Tap(g.h->Find("LeftButton"));
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 1) << "left: next, 3 -> 1";
    g.h->Tap(g.h->Find("LeftButton"));
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 1) << "within 0.25 s: ignored";
    // Sixteen steps outlast the 0.25 s guard; without them this tap would be ignored like the one
    // before.
    g.h->Step(16);
    g.h->Tap(g.h->Find("RightButton"));
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 3) << "right: previous, 1 -> 3";
    g.h->Step(16);

    // While her line is being typed, no switch.
    auto* line = m->GetComponent<PuzzleCharactorController>();
    // A ten-second routine takes the place of a line being typed, so the controller counts as busy
    // for as long as the check needs.
    line->NovelTextPipAction = m->StartRoutine(m->DelayMethod(10, {}));
    // The guard from the last arrow has run out by now, so the refusal can come only from the line
    // being shown.
    m->OnTapCharactorChangeButton(true);
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 3) << "a line is shown";
    // The routine was started on m, so m has to stop it. Left running, it would block the flicks
    // further down.
    m->StopAllRoutines();

    // The chosen figure is in front and in full colour; the carousel brings it to the front place.
    g.h->Step(30);
    platform::GameObject* yunon = g.h->Find("Charactor3");
    platform::GameObject* rupina = g.h->Find("Charactor1");
    // Siblings are drawn in order, so the last child of the parent is the one in front.
    EXPECT_EQ(yunon->GetSiblingIndex(), yunon->parent()->childCount() - 1) << "drawn in front";
    EXPECT_EQ(yunon->rect.anchoredPosition, m->charactorCarousel->characterPos[0]) << "at the front place";
    EXPECT_EQ(yunon->GetComponent<HeroineFigure>()->tint, platform::Color::White());
    EXPECT_FLOAT_EQ(rupina->GetComponent<HeroineFigure>()->tint.r, 0.8f) << "the others greyed";
    EXPECT_EQ(m->charactorsAnimator->GetInteger("SelectCharactor"), 3);
    // The play (and the result screen after it) and the ranking entry read the same choice.
    EXPECT_EQ(PlaySession::Current().selectCharactorIndex, 3) << "the play session";
    EXPECT_EQ(GamePrefs::SelectedHeroine(), 3) << "the stored preference";
    EXPECT_EQ(m->GetComponent<PuzzleCharactorController>()->chara, 3) << "her lines";

    // A press at the very centre of the screen (the canvas origin) is a press like any other.
    g.h->Drag({0, 0}, {-130, 0});
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 2) << "from the centre, 130 left: 3 -> 2";
    EXPECT_FALSE(m->touchPressed);
    g.h->Step(20);

    // On a screen of 2 pixels a unit the same 120 pixels are 60 units.
    g.h->engine().SetScreenPixels(720, 1280);
    g.h->Step(2);
    g.h->Drag(from, {from.x + 60, 0});
    g.h->Step(20);
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 2) << "60 units = 120 pixels";
    g.h->Drag(from, {from.x + 61, 0});
    EXPECT_EQ(CharactorSelectManager::selectCharactorIndex(), 3) << "61 units = 122 pixels: 2 -> 3";
}

TEST(HomeScreen, TheEventBannerLeavesTheHeroinesInViewAndTheirTapsToThem) {
    for (auto [w, hgt] : {std::pair{540, 960}, std::pair{540, 1170}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        ServedGame g;
        g.h->engine().SetScreenPixels(w, hgt);
        CharactorSelectManager* m = g.BootLiveHome();
        ASSERT_NE(m, nullptr);
        // Maps two opposite corners into root space and rebuilds the rectangle from their minimum
        // and absolute difference, so width and height stay positive even if an axis is flipped.
        auto rootRect = [](platform::GameObject* o) {
            const platform::Vec2 a = o->LocalToRoot(o->localRect().min()),
                                 b = o->LocalToRoot(o->localRect().max());
            return platform::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                                  std::fabs(b.y - a.y)};
        };
        const platform::Rect banner = rootRect(m->eventBunner->eventBunnerObject.get());
        // The chosen heroine in front, whole, and the faces (the bust tap areas) of all three.
        std::vector<std::pair<std::string, platform::GameObject*>> areas = {
            {"front", g.h->Find("Charactor1")}};
        for (const char* figure : {"Charactor1", "Charactor2", "Charactor3"})
            areas.push_back({std::string(figure) + " bust", g.h->Find(figure)->FindChild("Bust")});
        for (const auto& [what, o] : areas) {
            ASSERT_NE(o, nullptr) << what;
            // An intersection of zero area passes, so the banner may touch an edge of a figure but
            // not cover any of it.
            const platform::Rect overlap = rootRect(o).Intersect(banner);
            EXPECT_EQ(overlap.w * overlap.h, 0.0f) << what << " is not covered by the banner";
        }
        // Root space has its origin at the centre of the screen, so the banner has to lie between
        // minus half and plus half of the width.
        const float half = g.h->engine().screenSize().x / 2;
        EXPECT_GE(banner.x, -half);
        EXPECT_LE(banner.x + banner.w, half);
    }
}

TEST(HomeScreen, TheNamePlateNeverShortensAName) {
    // A name of 12 (the limit of the name dialog) and one longer, as a restored record may hold.
    for (const std::string name : {"あいうえおかきくけこさし", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        SCOPED_TRACE(name);
        ServedGame g;
        // Stored before the boot, because the plate takes its text from the record when the home
        // is set up.
        SaveData::Instance().playerName = name;
        CharactorSelectManager* m = g.BootLiveHome();
        ASSERT_NE(m, nullptr);
        platform::InputField* plate = m->namePlate.get();
        EXPECT_EQ(plate->text(), name) << "shown whole";
        g.h->Tap(plate->gameObject());
        EXPECT_TRUE(plate->focused());
        EXPECT_TRUE(plate->focusMark->activeSelf()) << "the plate shows it is being edited";
        // Return ends the editing and saves. The 26-letter name must survive this, so the limit of
        // 12 cuts what is typed, not a text that was already there.
        g.h->engine().Key("Return");
        g.h->Step(2);
        EXPECT_FALSE(plate->focused());
        EXPECT_EQ(SaveData::Instance().playerName, name) << "a tap and Return save the name unchanged";
    }
    // Typing stops at the one limit of a name, 12 characters.
    ServedGame g;
    // Starts from an empty plate, so the limit is reached by the typed characters alone: of the 16
    // sent, the first 12 are kept.
    SaveData::Instance().playerName = "";
    ASSERT_NE(g.BootLiveHome(), nullptr);
    platform::InputField* plate = g.Home()->namePlate.get();
    g.h->Tap(plate->gameObject());
    g.h->engine().TextInput("0123456789abcdef");
    g.h->engine().Key("Return");
    g.h->Step(2);
    EXPECT_EQ(SaveData::Instance().playerName, "0123456789ab");
}

TEST(HomeScreen, TapsOnTheHeroineAndHerBust) {
    ServedGame g;
    CharactorSelectManager* m = g.BootLiveHome();
    ASSERT_NE(m, nullptr);
    auto* line = m->GetComponent<PuzzleCharactorController>();
    // Compares the text of the messages and not their addresses, and gives false for a null line,
    // so it can be called before anything has been said.
    auto inList = [](const std::vector<MessageKind>& list, const MessageKind* said) {
        for (const MessageKind& k : list)
            if (said != nullptr && k.message == said->message) return true;
        return false;
    };
    // Heroine 1 is the chosen one after the boot, so a tap on bust 2 belongs to a figure standing
    // behind her.
    m->CharactorBastTap(2);
    EXPECT_EQ(line->lastLine(), nullptr) << "the bust of a heroine not chosen does nothing";
    m->CharactorBastTap(1);
    ASSERT_NE(line->lastLine(), nullptr) << "her bust: a line";
    EXPECT_TRUE(inList(line->CurrentSet().other, line->lastLine())) << "one of her \"other\" lines";
    EXPECT_TRUE(line->CheckDispMessage()) << "being typed";
    // Copied as a string: comparing two lastLine() pointers later would not show whether the text
    // behind them had changed.
    const std::string first = line->lastLine()->message;
    m->CharactorTap();
    EXPECT_EQ(line->lastLine()->message, first) << "no second line while one is shown";
    // The first line has to finish before the next checks, or a refusal could come from it and not
    // from the press.
    ASSERT_TRUE(g.h->StepUntil([&] { return !line->CheckDispMessage(); }, 3000));

    // Sets the flag by hand to imitate a finger that is still down, which may yet become a flick
    // and so must not start a line.
    m->touchPressed = true;
    m->CharactorTap();
    EXPECT_FALSE(line->CheckDispMessage()) << "not during a press";
    m->touchPressed = false;
    // Through the pointer: a tap low on her body is a tap on the heroine.
    platform::GameObject* front = g.h->Find("Charactor1");
    // The point lies 80 units below the figure's origin, away from the bust, so the tap reaches
    // the heroine's own handler. The check that the line is not an "other" line proves which of
    // the two answered.
    g.h->Tap(front->LocalToRoot({0, -80}));
    EXPECT_TRUE(line->CheckDispMessage()) << "a tap on her starts a line";
    EXPECT_FALSE(inList(line->CurrentSet().other, line->lastLine())) << "from her play and waiting lines";
    EXPECT_TRUE(g.h->Find("MessageBox") != nullptr) << "shown in the message box";
}

// Ranks 1 to 3 have a badge each, then come bands ending at 100, 300 and 500. Numbers outside 1 to
// 500, zero and negatives included, give 0, while text that is not wholly a number gives no value
// at all. "12abc" belongs to the latter: a leading number is not enough.
TEST(HomeRank, BadgeTiers) {
    struct Case {
        const char* text;
        std::optional<int> badge;
    } cases[] = {{"1", 1},   {"3", 3},   {"4", 4}, {"100", 4}, {"101", 5},  {"300", 5},    {"301", 6},
                 {"500", 6}, {"501", 0}, {"0", 0}, {"-2", 0},  {"abc", {}}, {"12abc", {}}, {"", {}}};
    for (const Case& c : cases) EXPECT_EQ(CharactorSelectManager::RankBadgeIndex(c.text), c.badge) << c.text;
}

/// Three pictures in a carousel named "CharacterSelect" with its arrows.
class Carousel : public ::testing::Test {
  protected:
    test::Harness h;
    CharacterSelect* c = nullptr;
    platform::GameObject *a = nullptr, *b = nullptr, *cc = nullptr;

    void SetUp() override {
        h.engine().RegisterScene("Bare", [](platform::Scene&) {
            platform::Engine& e = platform::Game();
            platform::GameObject* root = e.CreateObject("CharacterSelect");
            auto* sel = root->AddComponent<CharacterSelect>();
            // Place 0 is the front, place 1 to its left and place 2 to its right. The lists and
            // positions checked below use these indices.
            sel->characterPos = {platform::Vec2{0, 0}, platform::Vec2{-100, 0}, platform::Vec2{100, 0}};
            sel->characterA = e.CreateObject("A", root);
            sel->characterB = e.CreateObject("B", root);
            sel->characterC = e.CreateObject("C", root);
            // The arrows stand outside the carousel and are handed no pointer to it, so they
            // depend on the scene's set-up to reach it.
            e.CreateObject("Arrows")->AddComponent<LeftButton>();
            e.CreateObject("Arrows2")->AddComponent<RightButton>();
        });
        h.engine().LoadSceneAdditive("Bare");
        // Forty steps are more than a slide takes, so each test begins with the pictures at rest.
        h.Step(40);
        c = h.Find("CharacterSelect")->GetComponent<CharacterSelect>();
        a = h.Find("A");
        b = h.Find("B");
        cc = h.Find("C");
    }
    // Names by place, front first. At rest it is the reverse of Drawn(), because the front picture
    // is drawn last.
    std::string Order() const {
        std::string s;
        for (const auto& p : c->characterList) s += p->name;
        return s;
    }
    std::string Drawn() {  // back to front
        std::string s;
        for (const auto& ch : h.Find("CharacterSelect")->children()) s += ch->name;
        return s;
    }
};

TEST_F(Carousel, RotationsAndSlides) {
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(Drawn(), "CBA") << "place 0 in front, place 2 at the back";
    EXPECT_EQ(b->rect.anchoredPosition, platform::Vec2(-100, 0));

    h.Find("Arrows")->GetComponent<LeftButton>()->OnClick();
    // After a single step the order and the drawing order have already changed, while the
    // positions are still on their way. Code that reads a position right after a turn gets a value
    // in between.
    h.Step(1);
    EXPECT_EQ(Order(), "BCA") << "one left: the front picture goes last";
    EXPECT_EQ(Drawn(), "ACB") << "A behind, B in front";
    EXPECT_NE(b->rect.anchoredPosition, platform::Vec2(0, 0)) << "B is still sliding";
    h.Step(18);
    EXPECT_EQ(b->rect.anchoredPosition, platform::Vec2(0, 0)) << "B at the front place within 0.3 s";
    EXPECT_EQ(a->rect.anchoredPosition, platform::Vec2(100, 0));

    // Each flag asks for one turn and is used up by the frame that handles it. Set together, the
    // two turns cancel out, and C stays at place 1.
    c->leftButton = true;
    c->rightButton = true;
    h.Step(20);
    EXPECT_EQ(Order(), "BCA") << "left and right in one frame end where they started";
    EXPECT_EQ(cc->rect.anchoredPosition, platform::Vec2(-100, 0));

    h.Find("Arrows2")->GetComponent<RightButton>()->OnClick();
    h.Step(1);
    EXPECT_EQ(Order(), "ABC") << "one right: the last picture comes to the front";
    // Turns on consecutive frames, each begun before the previous slide is over: ABC, BCA, CAB,
    // ABC. The order is right at once, and the overlapping slides must still end at the places of
    // the last turn.
    for (int i = 0; i < 3; ++i) {
        c->leftButton = true;
        h.Step(1);
    }
    EXPECT_EQ(Order(), "ABC") << "three lefts bring the order back";
    h.Step(20);
    EXPECT_EQ(a->rect.anchoredPosition, platform::Vec2(0, 0)) << "the last slide decides the place";
}

}  // namespace

namespace {

// Follows the rank all the way from the ranking store through the server to the label and badge.
// Rank 3 has its own medal, and 101 is the first rank of the band that ends at 300.
TEST(HomeRank, TheBadgeFollowsTheAllTimeRankFromTheServer) {
    struct Case {
        const char* name;
        int aheadOfUs;  // players with a better score
        const char* text;
        const char* sprite;
    } cases[] = {
        {"third place", 2, "3", "Art/UI/Medal_Bronze"},
        {"place 101", 100, "101", "Art/UI/Rank_Top300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedGame g;
        // An ASSERT inside a lambda leaves only the lambda. A failed write is reported, but the
        // test goes on to the wait below.
        auto put = [&](const std::string& id, int64_t score) {
            server::RankingEntry e;
            e.userId = id;
            e.userName = id;
            e.score = score;
            e.character = 1;
            e.scoreTime = "2026-05-10 11:00:00";
            ASSERT_TRUE(g.server.storage().PutRanking("2026-05-10", e)) << g.server.storage().LastError();
        };
        // The scores fall by one from 90,000, so they are all different and stay far above our
        // 1,000. With no ties our rank is exactly aheadOfUs + 1.
        for (int i = 0; i < c.aheadOfUs; ++i) put("Other" + std::to_string(1000000 + i), 90000 - i);
        put("MeMeMeMe0001", 1000);
        // The entries went into the store behind the server's back, as another server's would;
        // the server notices such writes within moments (its serial watcher): wait for that.
        auto served = [&] {
            auto row = g.server.server().service()->book().Own(server::kAllDays, "MeMeMeMe0001");
            return row && row->rank == c.aheadOfUs + 1;
        };
        // Measured on the real steady clock, because the server works in real time and not in game
        // steps. The short sleep leaves it time to run, and the 20 s limit keeps a failure from
        // hanging the test.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!served() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked once more, since the loop also ends when the time is up.
        ASSERT_TRUE(served()) << "the server sees the store's entries";
        // Has to match the id stored above and be set before the boot, or the home would ask for
        // another player's rank.
        SaveData::Instance().userId = "MeMeMeMe0001";
        CharactorSelectManager* m = g.BootLiveHome();
        ASSERT_NE(m, nullptr);
        // The label shows "-" until the answer comes, so a change from it marks the arrival.
        ASSERT_TRUE(StepServed(*g.h, [&] { return m->rankingText->text != "-"; })) << "the rank arrives";
        EXPECT_EQ(m->rankingText->text, c.text);
        EXPECT_EQ(m->rankImage->sprite.path, platform::Resources::LoadSprite(c.sprite).path);
    }
}

}  // namespace

namespace {

// A round button's caption is part of it: a tap on the caption (or in the gap above it) presses
// that button and no neighbour, and a tap on "アイコン" opens the icon list.
TEST(HomeScreen, TheRoundButtonsCaptionsTakeTheirButtonsTaps) {
    ServedGame g;
    ASSERT_NE(g.BootLiveHome(), nullptr);
    test::Harness& h = *g.h;
    // During the scene change a full-screen image catches every tap. Until it stops being a
    // ray-cast target, the lookups below would hit it and not the buttons.
    ASSERT_TRUE(
        h.StepUntil([&] { return !h.Find("Screen")->GetComponent<platform::Image>()->raycastTarget; }, 120))
        << "the change's cover is gone";
    // Takes only the frontmost hit and climbs from it to the nearest Button, as a caption is a
    // child of its button. Anything lying over the caption therefore shows up as a wrong button or
    // as none.
    auto buttonAt = [&](platform::Vec2 at) -> platform::GameObject* {
        auto hits = h.engine().RaycastAll(at);
        for (platform::GameObject* o = hits.empty() ? nullptr : hits.front(); o != nullptr; o = o->parent())
            if (o->GetComponent<platform::Button>() != nullptr) return o;
        return nullptr;
    };
    for (const char* name : {"RewordButton", "IconButton", "RankingButton", "MovieButton", "MenuButton"}) {
        SCOPED_TRACE(name);
        platform::GameObject* button = h.Find(name);
        ASSERT_NE(button, nullptr);
        platform::GameObject* caption = button->FindChild("Caption");
        ASSERT_NE(caption, nullptr);
        const platform::Rect r = caption->localRect();
        const platform::Text* text = caption->GetComponent<platform::Text>();
        // The caption's middle and both ends of its text, and the gap between button and caption.
        const float half = 0.5f * static_cast<float>(text->text.size() / 3) * text->fontSize;
        // The end points lie 1 unit inside the text, and the last point 3 units above the
        // caption's top edge, in the gap below the button.
        for (platform::Vec2 local : {r.center(), platform::Vec2{r.center().x - half + 1, r.center().y},
                                     platform::Vec2{r.center().x + half - 1, r.center().y},
                                     platform::Vec2{r.center().x, r.center().y + r.h / 2 + 3}}) {
            auto hits = h.engine().RaycastAll(caption->LocalToRoot(local));
            EXPECT_EQ(buttonAt(caption->LocalToRoot(local)), button)
                << local.x << "," << local.y << " lands on "
                << (hits.empty() ? "nothing" : hits.front()->name);
        }
    }
    h.Tap(h.Find("IconButton")->FindChild("Caption"));
    EXPECT_TRUE(h.StepUntil([&] { return !h.engine().FindObjectsOfType<IconManager>().empty(); }, 10))
        << "the icon list opens";
}

TEST(HomeScreen, ButtonsOpenTheirDialogsOrSayTheyAreNotThereYet) {
    ServedGame g;
    CharactorSelectManager* m = g.BootLiveHome();
    ASSERT_NE(m, nullptr);
    test::Harness& h = *g.h;
    ASSERT_TRUE(
        h.StepUntil([&] { return !h.Find("Screen")->GetComponent<platform::Image>()->raycastTarget; }, 120))
        << "the change's cover is gone";

    ASSERT_NE(m->eventBunner.get(), nullptr);
    EXPECT_EQ(m->eventBunner->soundManager.get(), m->soundManager.get()) << "the event banner is set up";
    h.Tap(h.Find("RankingButton"));
    h.Step(2);
    auto rankings = h.engine().FindObjectsOfType<DialogRanking>();
    ASSERT_EQ(rankings.size(), 1u) << "the ranking dialog";
    EXPECT_EQ(rankings.front()->soundManager.get(), m->soundManager.get())
        << "initialised with the sound manager";
    // The loading cover goes away once the request is answered. Closing the dialog earlier would
    // leave the request running into the steps that follow.
    ASSERT_TRUE(StepServed(h, [&] { return h.Find("ServerLoading(Clone)") == nullptr; }))
        << "its ranking arrives";
    rankings.front()->OnTapCloseButton();
    h.Step(30);

    h.Tap(h.Find("PrologeButton"));
    h.Step(2);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(home_test::OpenDialogs(h).empty());
    EXPECT_EQ(home_test::OpenDialogs(h).back()->discriptionText->text, "プロローグを閲覧しますか？");
    home_test::OpenDialogs(h).back()->OnTapNoButton();
    h.Step(30);
    EXPECT_EQ(home_test::ActiveScene(h), "CharacterSelect") << "no: nothing";

    // The icon list and the score-reward list open over the home and close again.
    for (const char* button : {"IconButton", "RewordButton"}) {
        h.Tap(h.Find(button));
        h.Step(2);
        const bool icons = std::string(button) == "IconButton";
        // Held as the common base type, since the two lists are separate classes. The icons flag
        // picks the matching static_cast for closing.
        platform::Component* list = nullptr;
        if (icons) {
            auto all = h.engine().FindObjectsOfType<IconManager>();
            list = all.empty() ? nullptr : all.front();
        } else {
            auto all = h.engine().FindObjectsOfType<RewordManager>();
            list = all.empty() ? nullptr : all.front();
        }
        ASSERT_NE(list, nullptr) << button;
        // A Ref turns false when its object is destroyed, so it can be tested after the close. The
        // raw list pointer would be left dangling by then.
        platform::Ref<platform::GameObject> root(list->gameObject());
        if (icons)
            static_cast<IconManager*>(list)->OnTapReturnButton();
        else
            static_cast<RewordManager*>(list)->OnTapReturnButton();
        ASSERT_TRUE(h.StepUntil([&] { return !root; }, 120)) << button << " closes";
    }
    EXPECT_TRUE(home_test::OpenDialogs(h).empty()) << "nothing left open";

    // The shop, handed this controller: closing it runs the first-play and daily check again.
    h.Tap(h.Find("TicketButton"));
    h.Step(2);
    auto shops = h.engine().FindObjectsOfType<DialogSettingShop>();
    ASSERT_EQ(shops.size(), 1u) << "the shop";
    h.Step(30);
    // Changed only after the shop is open. The home's check at the boot is already over, so a
    // bonus notice can come only from the check that closing the shop sets off.
    SaveData::Instance().getPlamiumTicketTime = "0";  // the day's bonus falls due meanwhile
    shops.front()->OnTapCloseButton();
    h.Step(30);
    EXPECT_NE(home_test::DialogTitled(h, "おしらせ"), nullptr)
        << "the shop asked for the daily check: the bonus";
}

}  // namespace
