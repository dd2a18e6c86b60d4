// ServerConnection as the engine runs it: advanced by the frame, its time-out on the frozen home
// screen, and requests that end with the component that asked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online/server_connection.h"
#include "platform/files.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "record/string_encryptor.h"
#include "server/server_fixture.h"
#include "server/verifier.h"
#include "support/harness.h"

namespace {

/// A listening socket that never answers.
struct Silent {
    // Created before the constructor's body runs, which binds and listens on it. The system
    // completes connections into the backlog without an accept, so a client gets through and then
    // waits for a reply that does not come.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Silent() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at zero, so the system chooses a free one and getsockname reads it
        // back.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Silent() { ::close(fd); }
};

// An empty component that serves as the owner of a request; destroying its object must end the
// request.
class Caller : public platform::Component {};

/// The replayer of a server that here only hands out seeds: no entry is sent, none is replayed.
class SeedsOnly final : public server::PlayReplayer {
  public:
    // Refuses whatever it is given. It writes through why without a check, so the caller must pass
    // a string.
    bool Inspect(std::string_view, server::RecordFacts*, std::string* why) override {
        *why = "no replays in these tests";
        return false;
    }
    server::ReplayOutcome Replay(std::string_view) override { return {}; }
    // Turns a seed into its decimal digits, so different seeds have different keys.
    std::string SeedKey(uint64_t seed) override { return std::to_string(seed); }
};

/// Runs frames until `done`, letting the network answer between them.
template <typename Pred>
bool StepUntilAnswered(test::Harness& h, ServerConnection* conn, Pred done) {
    // Frames here do not wait for real time, so without the pause hundreds of them could pass
    // before the server answers and the time-out would run off. The pause is skipped once the
    // condition holds or nothing is pending. After 600 frames the wait gives up and returns false.
    return h.StepUntil(
        [&] {
            if (!done() && conn->client().Pending() > 0) conn->client().WaitForActivity(5);
            return done();
        },
        600);
}

TEST(ServerConnectionComponent, BacksUpAndRestoresTheSavedRecord) {
    server_test::ServerFixture fixture;
    fixture.StartServer();
    // Runs the engine without the game's own set-up, so the test adds ServerConnection to an
    // object by hand.
    test::Harness h(test::Harness::Options{.registerGame = false});
    // The address is static and is set before the component is created, so that its requests go to
    // the fixture from the first one on.
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    // The record is a single shared instance, and an earlier test in the same process may have
    // filled it.
    SaveData::ResetForTesting();
    platform::DateTime start =
        *platform::DateTime::FromParts(2026, 5, 10, 9, 0, 0, platform::DateTimeKind::Local);
    // The clock is held at the start while the component takes its first step, so the play time
    // added later is known exactly.
    platform::DateTime::SetNowForTesting(start);
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    h.Step(1);

    // A realistic record: an account, a name, all three maps filled.
    SaveData& d = SaveData::Instance();
    d.userId = "R3alUs3rId00";
    d.password = "S3cretPassw0";
    d.playerName = "りすとあ";
    d.setIconId = 12;
    d.playCount = 42;
    d.ticketCount = 777;
    // 300 entries in each map take the record past 8192 characters. The keys of the third map are
    // multiples of 7, the last one being 300 * 7 = 2100, which is looked up after the restore.
    for (int i = 1; i <= 300; ++i) {
        d.IconGetIds[i] = true;
        d.RewordGetSaved[1000 + i] = true;
        d.EventRewordGets[i * 7] = true;
    }
    ASSERT_TRUE(d.Save());
    GamePrefs::SetSelectedHeroine(3);

    // 93909 s after the start, which is 1 day, 2 h, 5 min and 9 s, or 26:05:09 in the text that is
    // sent.
    platform::DateTime::SetNowForTesting(start.AddSeconds(86400 + 2 * 3600 + 5 * 60 + 9));
    bool done = false, failed = false;
    conn->SetSaveData([&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return done || failed; }));
    ASSERT_TRUE(done) << "upload of the saved record";
    // Kept for the comparison after the restore, when the record itself has been reset.
    const std::string uploaded = fixture.storage().GetBackup("R3alUs3rId00")->saveData;
    EXPECT_GT(uploaded.size(), 8192u) << "the record is over the packaged form limit";
    std::optional<std::string> stored = StringEncryptor::Decrypt(uploaded);
    ASSERT_TRUE(stored.has_value()) << "the backup is enciphered as the save file";
    EXPECT_EQ(stored->find("S3cretPassw0"), std::string::npos) << "the backup leaves the password out";
    // The field is still there but empty, so the record keeps its form and the restore has to put
    // the password back.
    EXPECT_NE(stored->find("\"password\":\"\""), std::string::npos) << *stored;
    EXPECT_EQ(SaveData::Instance().playDay, 1) << "play time stored in the record";
    EXPECT_EQ(SaveData::Instance().playSecond, 9);
    EXPECT_EQ(fixture.storage().GetBackup("R3alUs3rId00")->playTime, "26:05:09") << "play time sent";

    done = false;
    // Only the score and the piece count are passed. The account, the name and the icon come from
    // the saved record and the heroine from the preferences. The upload above must come first, as
    // it creates the account.
    conn->SetRanking(
        4321, 99, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return done || failed; }));
    EXPECT_TRUE(done) << "ranking entry with the record's account";
    auto own = fixture.storage().OwnRanking(server::LocalDayText(fixture.Now()), "R3alUs3rId00");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->entry.userName, "りすとあ");
    EXPECT_EQ(own->entry.iconId, 12);
    EXPECT_EQ(own->entry.character, 3) << "the chosen heroine";

    // Another device: a fresh record restores the backup byte for byte.
    SaveData::ResetForTesting();
    std::string body;
    conn->GetSaveData(
        "R3alUs3rId00", "S3cretPassw0", [&](const std::string& b) { body = b; }, [&] { failed = true; });
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return !body.empty() || failed; }));
    auto rows = ListFromJson<savedataClass>(body);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_TRUE((*rows)[0].savedata == uploaded) << "restored text equals the uploaded one";
    // The backup holds no password, so the one the player typed is handed in and becomes the
    // record's password again.
    ASSERT_TRUE(ServerConnection::RestoreBackup((*rows)[0].savedata, "S3cretPassw0"))
        << "the restored text installs";
    EXPECT_EQ(SaveData::Instance().userId, "R3alUs3rId00");
    EXPECT_EQ(SaveData::Instance().password, "S3cretPassw0") << "the typed password is put back";
    EXPECT_EQ(SaveData::Instance().ticketCount, 777);
    EXPECT_EQ(SaveData::Instance().IconGetIds.size(), 300u) << "maps restored";
    EXPECT_EQ(SaveData::Instance().EventRewordGets.count(2100), 1u);

    // The restored record's next upload is accepted under its account.
    done = failed = false;
    conn->SetSaveData([&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return done || failed; }));
    EXPECT_TRUE(done) << "upload after the restore, with the typed password";

    // A backup stored before the password was left out holds it inside; it restores all the same.
    SaveData::ResetForTesting();
    SaveData& old = SaveData::Instance();
    old.userId = "0ldUs3rId000";
    old.password = "0ldPassw0rd1";
    old.ticketCount = 55;
    ASSERT_TRUE(old.Save());
    // Taken straight from the record and not through an upload, so the password is still inside,
    // as in older backups.
    const std::string oldText = SaveData::Instance().GetJsonData();
    // Empties the record again, so that the values checked below can only come from the restored
    // text.
    SaveData::ResetForTesting();
    ASSERT_TRUE(ServerConnection::RestoreBackup(oldText, "0ldPassw0rd1")) << "an older backup installs";
    EXPECT_EQ(SaveData::Instance().password, "0ldPassw0rd1");
    EXPECT_EQ(SaveData::Instance().ticketCount, 55);
    EXPECT_FALSE(ServerConnection::RestoreBackup("not a backup", "x")) << "unreadable text refused";
    EXPECT_EQ(SaveData::Instance().password, "0ldPassw0rd1") << "a refused restore changes nothing";
    // The fixed clock and the record are shared by the whole process and would otherwise reach
    // into later tests.
    platform::DateTime::SetNowForTesting(std::nullopt);
    SaveData::ResetForTesting();
}

TEST(ServerConnectionComponent, EverySceneChangeUploadsTheRecord) {
    server_test::ServerFixture fixture;
    fixture.StartServer();
    test::Harness h;
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    SaveData::ResetForTesting();
    // The change of scene needs a title to go to. An empty one is registered if the game has not
    // brought its own.
    if (!h.engine().HasScene("Title")) h.engine().RegisterScene("Title", [](platform::Scene&) {});
    h.BootGame();
    h.Step(1);
    platform::GameObject* manager = h.Find("Manager");
    ASSERT_NE(manager, nullptr);
    auto* conn = manager->GetComponent<ServerConnection>();
    ASSERT_NE(conn, nullptr) << "the server client is on the resident object";
    // The logo's change to the title is the first scene change: it starts the upload before the
    // title is loaded.
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] {
        return h.engine().GetSceneByName("Title") != nullptr && conn->client().Pending() == 0;
    })) << "the first change uploads and is answered";
    // Waits for the line, as the server may write it only after the answer has reached the client.
    EXPECT_TRUE(fixture.WaitForLogLines("POST /SetSaveData.php 200")) << "the server took the upload";
    // Counts without the status, so a refused or repeated upload would be noticed too.
    EXPECT_EQ(fixture.CountLogLines("POST /SetSaveData.php"), 1) << "once";
    EXPECT_TRUE(platform::FileExists(SaveData::GetSaveFilePath())) << "the upload saved the record first";
    SaveData::ResetForTesting();
}

TEST(ServerConnectionComponent, ServerTimeIsALocalDateTime) {
    server_test::ServerFixture fixture;
    fixture.StartServer();
    // Two seconds before the end of a year: a shift into another time zone would change the text
    // in several places at once.
    fixture.SetLocal(2026, 12, 31, 23, 59, 58);
    test::Harness h(test::Harness::Options{.registerGame = false});
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    std::optional<platform::DateTime> got;
    conn->SetReceiveTime([&](platform::DateTime t) { got = t; });
    ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return got.has_value(); }));
    EXPECT_EQ(got->ToString(), "2026-12-31 23:59:58") << "server clock";
    // The kind matters as well as the digits, since a time marked as UTC could be converted once
    // more later on.
    EXPECT_EQ(got->Kind(), platform::DateTimeKind::Local);
    EXPECT_EQ(conn->serverTime, *got) << "serverTime kept";
}

TEST(ServerConnectionComponent, TimesOutInRealTimeWhileTheGameIsFrozen) {
    Silent silent;
    test::Harness h(test::Harness::Options{.registerGame = false});
    ServerConnection::SetServerUrl("http://127.0.0.1:" + std::to_string(silent.port) + "/");
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    h.engine().SetTimeScale(0);  // the home screen waits for the clock like this
    int failed = 0;
    conn->GetVersion(
        "1.0", [](const std::string&) {}, [&] { ++failed; });
    // The harness steps 1/60 s a frame, so 290 frames are 4.83 s, just short of the 5 s limit.
    // With the time scale at 0 no game time passes, so only real time can end the request.
    h.Step(290);
    EXPECT_EQ(failed, 0) << "still waiting after 290 frames (4.83 s)";
    // Up to 15 more frames make 305, or 5.08 s; the limit falls at about frame 300.
    EXPECT_TRUE(h.StepUntil([&] { return failed == 1; }, 15)) << "failed about 5 s of real frames later";
    EXPECT_TRUE(h.log().Contains("TimeOut"));
}

TEST(ServerConnectionComponent, RequestsEndWithTheirOwner) {
    server_test::ServerFixture fixture;
    fixture.StartServer();
    test::Harness h(test::Harness::Options{.registerGame = false});
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    platform::GameObject* scene = h.engine().CreateObject("Dialog");
    auto* caller = scene->AddComponent<Caller>();
    int ownedCalls = 0, residentCalls = 0;
    // The last argument names the owner. The second request has none and so lives on when the
    // dialog goes. Either callback raises the counter, so any report at all is noticed.
    conn->GetEventData([&](const std::string&) { ++ownedCalls; }, [&] { ++ownedCalls; }, caller);
    conn->GetEventData([&](const std::string&) { ++residentCalls; }, [&] { ++residentCalls; });
    // Comes before any frame has run, so neither request can have been answered yet.
    h.engine().Destroy(scene);
    // 250 frames are about 4.17 s, less than the 5 s limit, so the request without an owner cannot
    // end through its time-out here.
    ASSERT_TRUE(h.StepUntil(
        [&] {
            conn->client().WaitForActivity(5);
            return conn->client().Pending() == 0;
        },
        250))
        << "both requests ended";
    EXPECT_EQ(ownedCalls, 0) << "the destroyed caller's callbacks did not run";
    EXPECT_EQ(residentCalls, 1) << "the resident request reported";
}

// A new player's account comes into being with the first upload, which the home screen sends just
// before it asks for seeds: the seeds are asked for once the account is there, so that the very
// first play can be verified. Also when the first upload did not get through.
TEST(ServerConnectionComponent, ANewPlayersSeedsAreAskedForOnceTheAccountIsThere) {
    struct Case {
        const char* name;
        bool uploadFirst;  // the home screen's order: the upload out when the seeds are asked for
    } cases[] = {{"first upload out", true}, {"first upload after the ask", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_test::ServerFixture fixture;
        // The callback changes the configuration before the server starts. A replayer and a worker
        // belong to the verifying mode, although no play is sent in this test.
        fixture.StartServer([](server::ServerConfig& config) {
            config.verify = "async";
            config.replayer = std::make_shared<SeedsOnly>();
            config.verifyWorkers = 1;
        });
        test::Harness h(test::Harness::Options{.registerGame = false});
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        SaveData::ResetForTesting();
        auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
        h.Step(1);
        SaveData& d = SaveData::Instance();
        // The account is known on the device only; the server learns of it with the upload.
        d.userId = "N3wPlay3r001";
        d.password = "N3wPassw0rd1";
        bool uploaded = false;
        if (c.uploadFirst) {
            // The seeds are asked for while the upload is still on its way. The client has to hold
            // the request back until the account exists, or the server would refuse it.
            conn->SetSaveData([&] { uploaded = true; }, {});
            conn->FetchPlaySeeds();
        } else {
            conn->FetchPlaySeeds();  // refused: no such account yet
            ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return conn->client().Pending() == 0; }));
            EXPECT_EQ(conn->playSeedStock(), 0u);
            // FetchPlaySeeds is not called again: the successful upload has to fetch the missing
            // seeds by itself.
            conn->SetSaveData([&] { uploaded = true; }, {});
        }
        // Waiting for the upload alone would be too early, because the request for seeds follows
        // it and must have ended too.
        ASSERT_TRUE(StepUntilAnswered(h, conn, [&] { return uploaded && conn->client().Pending() == 0; }));
        EXPECT_EQ(conn->playSeedStock(), static_cast<size_t>(ServerClient::PLAY_SEED_STOCK))
            << "a stock for the first plays";
        EXPECT_TRUE(fixture.WaitForLogLines("POST /GetPlaySeeds.php 200"));
        // Counts accepted requests only, so the refused one of the second case does not matter.
        // More than one would mean that the stock was fetched twice.
        EXPECT_EQ(fixture.CountLogLines("POST /GetPlaySeeds.php 200"), 1);
        ASSERT_TRUE(conn->TakePlaySeed().has_value());
        SaveData::ResetForTesting();
    }
}

}  // namespace
