// The backup dialog against a real game server: the backup shows the id and password, the
// restore's answers (mismatch, an unreadable backup, no server, success), the return to "Logo"
// that writes the restored record to the device, and a cancelled restore.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "online/dialog_backup.h"
#include "online/server_connection.h"
#include "platform/files.h"
#include "record/save_data.h"
#include "record/string_encryptor.h"
#include "server/server_fixture.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"
#include "ui/server_loading.h"

using namespace platform;

namespace {

// The account the backups are stored under. Tests that restore onto another device give that
// device's record a different account, so the two cannot be confused.
constexpr const char* kId = "B4ckupUs3r01";
constexpr const char* kPassword = "Pa55w0rdXyz1";

// Runs the backup dialog in an otherwise empty scene against a local server. A test fills and
// saves the record with MakeRecord, starts a backup or a restore and lets the server answer
// through Answered. It then looks at which window is open, Backup() or Notice(), and at three
// copies of the record: the one in memory, the device's file and the server's.
class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture.StartServer();
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        RegisterDialogBackup(h.engine());
        // The scene holds one bare object, so no title or home screen opens dialogs of its own
        // that Notice() could mistake for an answer.
        h.engine().RegisterScene("BackupTest", [](Scene&) { Game().CreateObject("BackupTestRoot"); });
        h.BootGame("BackupTest");
        ASSERT_TRUE(h.StepUntil(
            [&] {
                Scene* s = h.engine().GetSceneByName("BackupTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        h.engine().SetActiveScene(h.engine().GetSceneByName("BackupTest"));
        sound = SoundManager::Find();
        server = Find("Manager")->GetComponent<ServerConnection>();
        ASSERT_NE(server, nullptr);
    }

    /// A record with an account, tickets and icons, saved on the device.
    void MakeRecord(const std::string& id, const std::string& password, int tickets) {
        // Overwrites the fields below in the shared record and saves, so memory and file agree
        // afterwards. Fields not named here keep what they had.
        SaveData& d = SaveData::Instance();
        d.firstPlay = true;
        d.userId = id;
        d.password = password;
        d.ticketCount = tickets;
        d.IconGetIds = {{3, true}, {17, true}};
        d.setIconId = 17;
        ASSERT_TRUE(d.Save());
    }

    /// Runs frames until `done`, letting the server answer between them.
    template <typename Pred>
    bool Answered(Pred done) {
        // `done` may be called twice in a frame and must have no side effects. The wait happens
        // only while a request is pending; with none, the frames run on without delay.
        return h.StepUntil(
            [&] {
                if (!done() && server->client().Pending() > 0) server->client().WaitForActivity(5);
                return done();
            },
            6000);  // up to 30 s of a loaded machine
    }
    DialogBackup* Backup() {
        GameObject* o = h.Find("BackupDialog(Clone)");
        // An object marked for destruction can still be found by name for a while, so it is
        // treated as closed already. Notice() does the same.
        return o != nullptr && !o->destroyRequested() ? o->GetComponent<DialogBackup>() : nullptr;
    }
    DialogSetting* Notice() {
        GameObject* o = h.Find("BasicDialog(Clone)");
        return o != nullptr && !o->destroyRequested() ? o->GetComponent<DialogSetting>() : nullptr;
    }
    bool Loading() { return h.Find("ServerLoading(Clone)") != nullptr; }

    /// Opens the restore, types the id and password into its fields and taps the load button.
    void Restore(const std::string& id, const std::string& password) {
        DialogBackup::StartRestore(sound, DialogLayer::DIALOG + 1);
        h.Step(20);
        ASSERT_NE(Backup(), nullptr);
        EXPECT_EQ(Backup()->titleText->text, "おしらせ");
        EXPECT_EQ(Backup()->discriptionText->text, "IDとPasswordを入力してください。");
        EXPECT_TRUE(Backup()->inputId->text().empty()) << "the fields start empty";
        EXPECT_TRUE(Backup()->inputPassword->text().empty());
        for (auto [field, text] :
             {std::pair{Backup()->inputId.get(), id}, {Backup()->inputPassword.get(), password}}) {
            // Typed text goes to the focused field, so each field is tapped first. An empty text
            // is not sent at all, but the field still has to take the focus.
            h.Tap(field->gameObject());
            EXPECT_TRUE(field->focused());
            if (!text.empty()) h.engine().TextInput(text);
            h.Step();
        }
        EXPECT_EQ(Backup()->inputId->text(), id);
        EXPECT_EQ(Backup()->inputPassword->text(), password);
        // NOTE: whether the overlay is still up right after the tap depends on how fast the local
        // server answers (it may answer within the tap's own frame), so only its end is checked.
        h.Tap(h.Find("BackupDialog(Clone)/Window/LoadBackup/LoadButton"));
        // Each outcome of a restore, success included, ends in a notice. A failed ASSERT leaves
        // only this helper, which is why the callers check Notice() again.
        ASSERT_TRUE(Answered([&] { return Notice() != nullptr; }));
        EXPECT_FALSE(Loading());
        h.Step(20);
    }

    /// The record in the device's save file.
    nlohmann::json FileRecord() {
        // A missing or undecryptable file gives a JSON null, and text that is no JSON gives a
        // discarded value instead of an exception. The -1 that callers pass to value() stands for
        // a missing key only.
        auto text = ReadWholeFile(SaveData::GetSaveFilePath());
        if (!text) return nullptr;
        auto json = StringEncryptor::Decrypt(*text);
        return json ? nlohmann::json::parse(*json, nullptr, false) : nullptr;
    }

    // Destroyed last, as the first member, so the server is still there while the harness shuts
    // the game down.
    server_test::ServerFixture fixture;
    test::Harness h;
    SoundManager* sound = nullptr;
    ServerConnection* server = nullptr;
};

TEST_F(BackupTest, TheBackupUploadsTheRecordAndShowsTheIdAndPassword) {
    MakeRecord(kId, kPassword, 321);
    DialogBackup::StartBackup(sound, DialogLayer::DIALOG + 1);
    // The overlay must be up as soon as StartBackup returns, before any frame has run.
    EXPECT_TRUE(Loading());
    // Waits for either window, so a refused backup ends the wait at once and its message can be
    // printed below, instead of running out the frames.
    ASSERT_TRUE(Answered([&] { return Backup() != nullptr || Notice() != nullptr; }));
    EXPECT_FALSE(Loading());
    DialogBackup* d = Backup();
    ASSERT_NE(d, nullptr) << (Notice() ? Notice()->discriptionText->text : "");
    EXPECT_EQ(d->titleText->text, "おしらせ");
    EXPECT_EQ(d->discriptionText->text, "バックアップが完了しました。 以下を大切に保管してください。");
    EXPECT_EQ(d->inputId->text(), kId);
    EXPECT_EQ(d->inputPassword->text(), kPassword);
    EXPECT_FALSE(d->inputId->interactable) << "shown, not edited";
    // Backup and restore share one dialog with two panels, and only the panel of the current mode
    // is active.
    EXPECT_TRUE(d->saveBackup->activeSelf());
    EXPECT_FALSE(d->loadBackup->activeSelf());
    EXPECT_EQ(d->canvas->sortingOrder, DialogLayer::DIALOG + 1);

    // Asks the server directly, past the game's client. The reply is a list of matching rows, and
    // it is empty when id and password match nothing.
    const auto stored = fixture.Post("/GetSaveData.php", {{"userId", kId}, {"password", kPassword}});
    const auto rows = nlohmann::json::parse(stored.body, nullptr, false);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 1u) << "the server holds the backup";
    h.Tap(h.Find("BackupDialog(Clone)/Window/SaveBackup/CloseButton"));
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("BackupDialog(Clone)") == nullptr; }, 60));
}

TEST_F(BackupTest, ABackupWithoutTheServerSaysSo) {
    MakeRecord(kId, kPassword, 5);
    // Stopped only after the boot and the save, so the backup's own request is what fails.
    fixture.StopServer();
    DialogBackup::StartBackup(sound, DialogLayer::DIALOG + 1);
    ASSERT_TRUE(Answered([&] { return Backup() != nullptr || Notice() != nullptr; }));
    ASSERT_NE(Notice(), nullptr);
    // The id and password are not shown for safekeeping when no backup was stored.
    EXPECT_EQ(Backup(), nullptr);
    EXPECT_EQ(Notice()->titleText->text, "おしらせ");
    EXPECT_EQ(Notice()->discriptionText->text, "サーバーに接続できませんでした");
    EXPECT_FALSE(Loading());
}

TEST_F(BackupTest, ARestoreThatFindsNoReadableBackupKeepsTheCurrentRecord) {
    // Another player's backup on the server, and one whose text is no record of this game.
    MakeRecord(kId, kPassword, 900);
    bool uploaded = false;
    // Uploads the current record without the dialog. The failure callback does nothing, so a
    // failed upload shows as Answered running out of frames.
    server->SetSaveData([&] { uploaded = true; }, [] {});
    ASSERT_TRUE(Answered([&] { return uploaded; }));
    // Stored under a valid account, so the server finds the row and the restore fails only later,
    // when the game tries to read its text.
    ASSERT_EQ(fixture
                  .Post("/SetSaveData.php", {{"userId", "Unr3adable01"},
                                             {"password", "Unr3adable01"},
                                             {"saveData", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo="},
                                             {"playTime", "00:00:01"},
                                             {"playCount", "1"}})
                  .status,
              200);
    // Made after the upload, which has to go out under the first account. This is the record that
    // each case below must leave alone.
    MakeRecord("MyOwnId00001", "MyOwnPass001", 12);

    struct Case {
        const char* id;
        const char* password;
        const char* message;
        bool serverDown;
    };
    // The case without a server has to stay last, since the server is not started again. It uses
    // the right id and password, so the missing server is the only thing that can stop it.
    const Case cases[] = {
        {"", "", "IDとPasswordが一致しません", false},
        {kId, "", "IDとPasswordが一致しません", false},
        {kId, "wrongpass123", "IDとPasswordが一致しません", false},
        {"Unr3adable01", "Unr3adable01",
         "バックアップを読み込めませんでした。 今のデータはそのまま残っています。", false},
        {kId, kPassword, "サーバーに接続できませんでした", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("id \"") + c.id + "\" password \"" + c.password + "\"");
        if (c.serverDown) fixture.StopServer();
        Restore(c.id, c.password);
        ASSERT_NE(Notice(), nullptr);
        EXPECT_EQ(Notice()->titleText->text, "おしらせ");
        EXPECT_EQ(Notice()->discriptionText->text, c.message);
        EXPECT_EQ(SaveData::Instance().userId, "MyOwnId00001") << "the record is unchanged";
        EXPECT_EQ(SaveData::Instance().password, "MyOwnPass001");
        EXPECT_EQ(SaveData::Instance().ticketCount, 12);
        Notice()->OnTapCloseButton();
        // Closing the notice closes the restore dialog as well, which lets the next case open a
        // fresh one with empty fields.
        ASSERT_TRUE(h.StepUntil([&] { return Notice() == nullptr && Backup() == nullptr; }, 60));
        // A scene change could come with a delay, so its absence is checked only after plenty of
        // frames.
        h.Step(300);
        EXPECT_EQ(h.engine().GetSceneByName("Logo"), nullptr) << "no return to the title";
    }
    // Memory was checked in each case; this shows that no failed restore wrote to the device
    // either.
    EXPECT_EQ(FileRecord().value("ticketCount", -1), 12) << "and the device's file too";
}

TEST_F(BackupTest, ARestoreMakesTheBackupTheRecordAndTheReturnToLogoSavesItWithTheTypedAccount) {
    MakeRecord(kId, kPassword, 4321);
    bool uploaded = false;
    server->SetSaveData([&] { uploaded = true; }, [] {});
    ASSERT_TRUE(Answered([&] { return uploaded; }));
    // Another device: a fresh record of its own.
    MakeRecord("Oth3rDevic01", "Oth3rPassw01", 3);
    // MakeRecord gives each record the same icons, so they are cleared here. Otherwise the icon
    // checks below would pass even if the restore brought none back.
    SaveData::Instance().IconGetIds = {};
    SaveData::Instance().setIconId = 0;
    // MakeRecord saved before the icons were cleared, so the file is written again to match.
    ASSERT_TRUE(SaveData::Instance().Save());

    Restore(kId, kPassword);
    ASSERT_NE(Notice(), nullptr);
    EXPECT_EQ(Notice()->discriptionText->text, "バックアップの読み込みに成功しました！ タイトルへ戻ります。");
    const SaveData& d = SaveData::Instance();
    EXPECT_EQ(d.userId, kId);
    EXPECT_EQ(d.password, kPassword);
    EXPECT_EQ(d.ticketCount, 4321);
    EXPECT_EQ(d.setIconId, 17);
    EXPECT_EQ(d.IconGetIds.size(), 2u);
    // Memory already holds 4321 tickets while the file still has the other device's 3.
    EXPECT_EQ(FileRecord().value("ticketCount", -1), 3) << "only in memory until the scene change";

    Notice()->OnTapCloseButton();
    // The way back to the title starts when the notice is closed, not when the backup arrives.
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("Logo") != nullptr; }, 600))
        << "back to the logo";
    const nlohmann::json file = FileRecord();
    EXPECT_EQ(file.value("ticketCount", -1), 4321) << "the scene change saved the restored record";
    EXPECT_EQ(file.value("userId", ""), kId);
    EXPECT_EQ(file.value("password", ""), kPassword);
    // Its upload went out under the restored account.
    ASSERT_TRUE(Answered([&] { return server->client().Pending() == 0; }));
    const auto stored = fixture.Post("/GetSaveData.php", {{"userId", kId}, {"password", kPassword}});
    EXPECT_EQ(nlohmann::json::parse(stored.body, nullptr, false).size(), 1u);
    const auto other =
        fixture.Post("/GetSaveData.php", {{"userId", "Oth3rDevic01"}, {"password", "Oth3rPassw01"}});
    // An upload under the old id and password would have left a row here, so the account must be
    // replaced before the record is sent.
    EXPECT_EQ(other.body, "[]") << "nothing went out under the replaced account";
}

TEST_F(BackupTest, CancellingTheRestoreChangesNothing) {
    MakeRecord(kId, kPassword, 77);
    DialogBackup::StartRestore(sound, DialogLayer::DIALOG + 1);
    h.Step(20);
    ASSERT_NE(Backup(), nullptr);
    EXPECT_TRUE(Backup()->loadBackup->activeSelf());
    EXPECT_FALSE(Backup()->saveBackup->activeSelf());
    h.Tap(Backup()->inputId->gameObject());
    // Text is left in the field to show that cancelling drops it: the record's own id is checked
    // at the end.
    h.engine().TextInput("Whatever0001");
    // Both panels have a button named CloseButton, so the path names the restore's panel.
    h.Tap(h.Find("BackupDialog(Clone)/Window/LoadBackup/CloseButton"));
    // Checked straight after the tap with no frame between, when a request sent by the button
    // could hardly have been answered yet.
    EXPECT_EQ(server->client().Pending(), 0u) << "nothing asked";
    EXPECT_FALSE(Loading());
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("BackupDialog(Clone)") == nullptr; }, 60));
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(SaveData::Instance().userId, kId);
    EXPECT_EQ(SaveData::Instance().ticketCount, 77);
}

// Escape while typing leaves the field; the next one cancels the restore as "キャンセル" does.
TEST_F(BackupTest, EscapeLeavesTheFieldThenCancelsTheRestore) {
    MakeRecord(kId, kPassword, 77);
    DialogBackup::StartRestore(sound, DialogLayer::DIALOG + 1);
    h.Step(20);
    ASSERT_NE(Backup(), nullptr);
    h.Tap(Backup()->inputId->gameObject());
    h.engine().TextInput("Whatever0001");
    h.engine().Key("Escape");
    // The key takes effect within one frame. Both checks after it matter: the field has lost the
    // focus, and the dialog is still open.
    h.Step();
    EXPECT_FALSE(Backup()->inputId->focused());
    EXPECT_NE(Backup(), nullptr) << "the first Escape only left the field";
    h.engine().Key("Escape");
    // With no field focused the same key now closes the dialog, and again no request is sent and
    // the record stays.
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("BackupDialog(Clone)") == nullptr; }, 60));
    EXPECT_EQ(server->client().Pending(), 0u) << "nothing asked";
    EXPECT_EQ(SaveData::Instance().userId, kId);
}

}  // namespace

namespace {

// A backup stored without its password (as the server keeps it from now on) restores with the
// password the player typed, so the restored record can back up again.
TEST_F(BackupTest, ABackupWithoutItsPasswordRestoresWithTheTypedOne) {
    // The record's own password is empty, so the text taken from it below carries none. The
    // request that stores it still names the real password, which is what the server matches on.
    MakeRecord(kId, "", 555);
    const std::string withoutPassword = SaveData::Instance().GetJsonData();
    ASSERT_EQ(fixture
                  .Post("/SetSaveData.php", {{"userId", kId},
                                             {"password", kPassword},
                                             {"saveData", withoutPassword},
                                             {"playTime", "00:10:00"},
                                             {"playCount", "3"}})
                  .status,
              200);
    // Another account with 1 ticket takes the device's place, so the 555 tickets and the id
    // checked below can only come from the backup.
    MakeRecord("Oth3rDevic02", "Oth3rPassw02", 1);
    Restore(kId, kPassword);
    ASSERT_NE(Notice(), nullptr);
    EXPECT_EQ(Notice()->discriptionText->text, "バックアップの読み込みに成功しました！ タイトルへ戻ります。");
    EXPECT_EQ(SaveData::Instance().ticketCount, 555);
    EXPECT_EQ(SaveData::Instance().userId, kId);
    // The backup holds no password and the device had a different one, so this value comes from
    // what was typed into the field.
    EXPECT_EQ(SaveData::Instance().password, kPassword);
}

}  // namespace
