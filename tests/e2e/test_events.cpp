// Server events as an operator makes them and a player sees them: `game-server event add` on the
// server's database, then the game driven to its home screen, where the banner shows the event's
// state and its dialog the panel of its kind; an ended event with tickets pays them once.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

/// The event dialog's panels and reward button (the dialog is a root object of the screen).
const std::string kPanels = "BasicDialog(Clone)/Window/EventPanels/EventKind";
const std::string kReword = "BasicDialog(Clone)/Window/RewordButtonParent/RewordButton";

/// A local date-time `hours` from now, as the admin command takes it.
std::string LocalIn(double hours) {
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(hours * 3600);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

class EventsE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/game-events-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    /// The player's first start on the home screen: the day's bonus, the welcome and the name.
    void FirstStart(const std::string& url) {
        const std::string script =
            "until object BasicDialog(Clone) 3600\n"
            "frames 120\n"
            "dialog close\n"
            "frames 20\n"
            "dialog close\n"
            "frames 30\n"
            "type てすと\n"
            "frames 5\n"
            "dialog close\n"
            "until object PuzzleButton 600\n"
            "frames 60\n";
        auto r = test::RunGameScript(Path("data"), script, {"--scene", "CharacterSelect", "--server", url});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    /// The home screen of the returning player, then `steps`.
    test::ProgramResult Home(const std::string& url, const std::string& steps) {
        return test::RunGameScript(Path("data"), "until object PuzzleButton 3600\nframes 120\n" + steps,
                                   {"--scene", "CharacterSelect", "--server", url});
    }
    nlohmann::json Json(const std::string& name) const {
        return nlohmann::json::parse(platform::ReadWholeFile(Path(name)).value_or("null"), nullptr, false);
    }
    std::string dir_;
};

TEST_F(EventsE2E, EachKindShowsItsStateAndPanel) {
    // What the panel of each kind shows first (child 1, else child 0), with nobody's reports yet.
    struct Case {
        int kind;
        const char* row;
        const char* text;
    } cases[] = {{1, "Row1", "0"}, {3, "Row0", "るぴな  0"}, {4, "Row1", "0"},
                 {5, "Row1", "0"}, {6, "Row0", "0"},         {7, "Row0", "0"}};
    bool firstStart = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::ServerProcess server(Path("server" + std::to_string(c.kind) + ".db"));
        auto add = server.Admin({"event", "add", "--kind", std::to_string(c.kind), "--name", "はなまる週間",
                                 "--start", LocalIn(-24), "--end", LocalIn(24), "--description",
                                 "みんなで楽しもう！"});
        ASSERT_EQ(add.code, 0) << add.err;
        ASSERT_TRUE(server.Start()) << server.error();
        if (firstStart) FirstStart(server.Url());
        firstStart = false;
        auto r = Home(server.Url(),
                      "expect-label EventStatus -イベント中!-\n"
                      "expect-label EventTitle はなまる週間\n"
                      "tap EventBunnerObject\n"
                      "until object EventKind" +
                          std::to_string(c.kind) + " 600\nframes 30\nexpect-label " + kPanels +
                          std::to_string(c.kind) + "/" + c.row + " " + c.text + "\ndump " +
                          Path("event.json") + "\ndialog close\nframes 30\n");
        ASSERT_EQ(r.code, 0) << r.err;
        nlohmann::json d = Json("event.json");
        ASSERT_EQ(d["dialogs"].size(), 1u) << "the event dialog";
        EXPECT_FALSE(d["prefs"].value("PP_GAME_EVENT_ID", 0) == 0)
            << "the event is stored for the play's report";
        EXPECT_EQ(d["prefs"].value("PP_GAME_EVENT_KIND", 0), c.kind);
    }
}

TEST_F(EventsE2E, AnAnnouncedEventAndAnEndedOneThatPaysItsTicketsOnce) {
    test::ServerProcess server(Path("server.db"));
    auto add = server.Admin({"event", "add", "--kind", "1", "--name", "ブロッカー退治", "--start",
                             LocalIn(-48), "--end", LocalIn(-1), "--tickets", "7", "--reward-start",
                             LocalIn(-1), "--reward-end", LocalIn(48)});
    ASSERT_EQ(add.code, 0) << add.err;
    ASSERT_TRUE(server.Start()) << server.error();
    FirstStart(server.Url());
    auto r = Home(server.Url(), "dump " + Path("before.json") +
                                    "\nexpect-label EventStatus -イベント終了!-\n"
                                    "tap EventBunnerObject\n"
                                    "until object " +
                                    kReword +
                                    " 600\n"
                                    "frames 30\n"
                                    "tap " +
                                    kReword +
                                    "\n"
                                    "until object IconPanel 600\n"  // the reward's notice, with the ticket
                                    "frames 30\n"
                                    "dialog close\n"
                                    "frames 30\n"
                                    "dump " +
                                    Path("after.json") +
                                    "\n"
                                    "tap " +
                                    kReword + "\n");  // no longer takes a tap: the run fails on it
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("the button \"RewordButton\" takes no tap"), std::string::npos) << r.err;
    const int before = Json("before.json")["record"]["ticketCount"];
    nlohmann::json after = Json("after.json");
    EXPECT_EQ(after["record"]["ticketCount"].get<int>(), before + 7) << "the event's tickets, once";
    EXPECT_EQ(after["dialogs"].size(), 1u) << "only the event dialog";

    // The next start: the reward stays collected.
    r = Home(server.Url(), "tap EventBunnerObject\nuntil object " + kReword + " 600\nframes 30\ndump " +
                               Path("again.json") + "\ntap " + kReword + "\n");
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("the button \"RewordButton\" takes no tap"), std::string::npos) << r.err;
    EXPECT_EQ(Json("again.json")["record"]["ticketCount"].get<int>(), before + 7);

    // An announced event: its banner says so.
    test::ServerProcess later(Path("later.db"));
    ASSERT_EQ(later
                  .Admin({"event", "add", "--kind", "7", "--name", "スコア祭り", "--start", LocalIn(24),
                          "--end", LocalIn(48)})
                  .code,
              0);
    ASSERT_TRUE(later.Start()) << later.error();
    r = Home(later.Url(), "expect-label EventStatus -イベント予告-\n");
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
