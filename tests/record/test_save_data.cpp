/*
 * Checks the player's record from the load at the first Instance() call through Save, restore,
 * Reload and Delete. Three copies of the state are told apart: the fields of the live object, the
 * cached JSON text behind GetJson, and the encrypted file. Save carries the fields into the other
 * two, a restore replaces the first two and leaves the file alone, and Reload reads the cached
 * text back into the fields. ResetForTesting stands for a new process, so the next Instance()
 * reads the file again. Loading keeps what it can read, while a restore with bad text changes
 * nothing.
 */
#include "record/save_data.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/write_behind.h"
#include "record/string_encryptor.h"
#include "support/vectors.h"

namespace {

namespace fs = std::filesystem;
using platform::DateTime;
using platform::DateTimeKind;
using IdMap = std::map<std::int32_t, bool>;

using test::LoadVectorFile;

// Each test gets its own data directory, a fixed clock and a record state as in a new process.
class SaveDataTest : public ::testing::Test {
  protected:
    platform::Engine engine_;  // the record belongs to the running game
    void SetUp() override {
        char pattern[] = "/tmp/save-data-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "temporary data directory";
        dir_ = pattern;
        platform::SetDataDirectory(dir_);
        platform::SetLogQuiet(true);
        // The fixed clock decides the names of files kept aside: 08:15:00 on this day gives the
        // suffix 20261223-081500 that the tests look for.
        DateTime::SetNowForTesting(DateTime::FromParts(2026, 12, 23, 8, 15, 0, DateTimeKind::Local));
        SaveData::ResetForTesting();
    }
    void TearDown() override {
        SaveData::ResetForTesting();
        // The failure switch, the clock and the quiet log act on the whole process, so leaving one
        // set would change tests that run later.
        platform::SetAtomicWriteFailBeforeRename(false);
        DateTime::SetNowForTesting(std::nullopt);
        platform::SetLogQuiet(false);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The name is spelled out here and not taken from SaveData, so a change of the file name makes
    // these tests fail.
    std::string FilePath() const { return dir_ + "/SaveData"; }
    // A missing file gives a text of its own, so it cannot be mistaken for an empty one.
    std::string FileText() const { return platform::ReadWholeFile(FilePath()).value_or("<no file>"); }
    // The decrypted JSON of the save file, parsed.
    nlohmann::json FileJson() const {
        // Text that does not decrypt gives a null value; text that decrypts to broken JSON makes
        // parse throw, which fails the test.
        auto json = StringEncryptor::Decrypt(FileText());
        return json ? nlohmann::json::parse(*json) : nlohmann::json();
    }
    void WriteFile(const std::string& content) const {
        ASSERT_TRUE(platform::WriteWholeFileAtomic(FilePath(), content)) << "writing the save file";
    }
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // The order of a directory_iterator is unspecified; sorting lets the tests compare the
        // names with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

// A record with every persisted field away from its default.
SaveData FilledRecord() {
    // A new persisted field needs a value here, a line in ExpectSameRecord and a place in the
    // default JSON text below; without the first two the round trip would not notice that it is
    // lost.
    SaveData r;
    r.rupinaSumScore = 1;
    r.rupinaHighScore = 2;
    r.nerikaSumScore = 3;
    r.nerikaHighScore = 4;
    r.yunonSumScore = 5;
    r.yunonHighScore = 2147483647;
    r.clearCountDay = 7;
    r.playCount = 8;
    r.SaveDateTime = *DateTime::FromParts(2026, 12, 22, 23, 59, 58, DateTimeKind::Local);
    r.RewordGetSaved = {{101, true}, {205, true}};
    r.plusScore = {0, 10, -20, 30};
    // Apart from 0 these are values that a binary float holds only approximately, so text with too
    // few digits would come back as other bits.
    r.plusCombo = {0.0f, 0.1f, 0.35f, (0.1f + 0.2f) * 100.0f};
    r.firstPlay = true;
    r.getPlamiumTicketTime = DateTime::FromParts(2026, 12, 23, 0, 0, 0, DateTimeKind::Local)->ToBinaryText();
    // Quotes, a backslash, a tab and multi-byte characters have to survive JSON escaping and
    // encryption.
    r.playerName = "ゆのん \"quoted\" \\ tab\t";
    r.userId = "abcDEF123xyz";
    r.password = "Zyx987wvuTSR";
    r.ticketCount = 42;
    r.playDay = 1;
    r.playHour = 23;
    r.playMinute = 59;
    r.playSecond = 58;
    r.getRankingItemTime = "-8584036552854775808";
    r.setIconId = 53;
    r.IconGetIds = {{0, true}, {2, true}, {53, true}};
    r.dailyMission1 = {21, 3, 10, 0};
    r.dailyMission2 = {4, 5, 5, 1};
    r.dailyMission3 = {-1, 0, 2147483647, -2147483647 - 1};
    // An id stored with false differs from an absent id, so the pair has to come back as it is.
    r.EventRewordGets = {{9, true}, {10, false}};
    return r;
}

void ExpectSameRecord(const SaveData& a, const SaveData& b, const std::string& label) {
    EXPECT_EQ(a.rupinaSumScore, b.rupinaSumScore) << label << ": rupinaSumScore";
    EXPECT_EQ(a.rupinaHighScore, b.rupinaHighScore) << label << ": rupinaHighScore";
    EXPECT_EQ(a.nerikaSumScore, b.nerikaSumScore) << label << ": nerikaSumScore";
    EXPECT_EQ(a.nerikaHighScore, b.nerikaHighScore) << label << ": nerikaHighScore";
    EXPECT_EQ(a.yunonSumScore, b.yunonSumScore) << label << ": yunonSumScore";
    EXPECT_EQ(a.yunonHighScore, b.yunonHighScore) << label << ": yunonHighScore";
    EXPECT_EQ(a.clearCountDay, b.clearCountDay) << label << ": clearCountDay";
    EXPECT_EQ(a.playCount, b.playCount) << label << ": playCount";
    EXPECT_EQ(a.SaveDateTime.Ticks(), b.SaveDateTime.Ticks()) << label << ": SaveDateTime";
    EXPECT_EQ(a.SaveDateTime.Kind(), b.SaveDateTime.Kind()) << label << ": SaveDateTime kind";
    EXPECT_EQ(a.RewordGetSaved, b.RewordGetSaved) << label << ": RewordGetSaved";
    EXPECT_EQ(a.plusScore, b.plusScore) << label << ": plusScore";
    // Compared as bits because == takes 0.0 and -0.0 for equal and would let such a change
    // through.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.plusCombo[i]), std::bit_cast<std::uint32_t>(b.plusCombo[i]))
            << label << ": plusCombo[" << i << "] bit for bit";
    EXPECT_EQ(a.firstPlay, b.firstPlay) << label << ": firstPlay";
    EXPECT_EQ(a.getPlamiumTicketTime, b.getPlamiumTicketTime) << label << ": getPlamiumTicketTime";
    EXPECT_EQ(a.playerName, b.playerName) << label << ": playerName";
    EXPECT_EQ(a.userId, b.userId) << label << ": userId";
    EXPECT_EQ(a.password, b.password) << label << ": password";
    EXPECT_EQ(a.ticketCount, b.ticketCount) << label << ": ticketCount";
    EXPECT_EQ(a.playDay, b.playDay) << label << ": playDay";
    EXPECT_EQ(a.playHour, b.playHour) << label << ": playHour";
    EXPECT_EQ(a.playMinute, b.playMinute) << label << ": playMinute";
    EXPECT_EQ(a.playSecond, b.playSecond) << label << ": playSecond";
    EXPECT_EQ(a.getRankingItemTime, b.getRankingItemTime) << label << ": getRankingItemTime";
    EXPECT_EQ(a.setIconId, b.setIconId) << label << ": setIconId";
    EXPECT_EQ(a.IconGetIds, b.IconGetIds) << label << ": IconGetIds";
    EXPECT_EQ(a.dailyMission1, b.dailyMission1) << label << ": dailyMission1";
    EXPECT_EQ(a.dailyMission2, b.dailyMission2) << label << ": dailyMission2";
    EXPECT_EQ(a.dailyMission3, b.dailyMission3) << label << ": dailyMission3";
    EXPECT_EQ(a.EventRewordGets, b.EventRewordGets) << label << ": EventRewordGets";
}

TEST_F(SaveDataTest, FirstLaunchRunsOnDefaultsAndWritesNothing) {
    SaveData& r = SaveData::Instance();
    ExpectSameRecord(r, SaveData(), "first launch");
    EXPECT_EQ(r.playerName, "プレイヤー") << "default name";
    EXPECT_EQ(r.userId, SaveData::ACCOUNT_PLACEHOLDER) << "placeholder id";
    EXPECT_EQ(r.password, SaveData::ACCOUNT_PLACEHOLDER) << "placeholder password";
    EXPECT_EQ(r.SaveDateTime, DateTime::MinValue()) << "never played";
    EXPECT_FALSE(platform::FileExists(FilePath())) << "no file before the first Save";
    EXPECT_TRUE(DirectoryEntries().empty()) << "nothing written to the data directory";
    EXPECT_FALSE(SaveData::TakeNotice().has_value()) << "no notice without a problem";

    // Even an empty map is saved as a full message, so its text is taken from Serialize and put
    // into the expected JSON at three places.
    const std::string empty = SaveData::Serialize({});
    EXPECT_FALSE(empty.empty()) << "an empty map still has a text";
    // Pins spelling, order and number format at once: times are strings, 0.0 keeps its fraction,
    // and the three maps appear under names with a small first letter, unlike the fields that hold
    // them.
    EXPECT_EQ(
        SaveData::GetJson(),
        "{\"rupinaSumScore\":0,\"rupinaHighScore\":0,\"nerikaSumScore\":0,\"nerikaHighScore\":0,"
        "\"yunonSumScore\":0,\"yunonHighScore\":0,\"clearCountDay\":0,\"playCount\":0,\"SaveDateTime\":\"0\","
        "\"rewordGetSaved\":\"" +
            empty +
            "\",\"plusScore\":[0,0,0,0],\"plusCombo\":[0.0,0.0,0.0,0.0],"
            "\"firstPlay\":false,\"getPlamiumTicketTime\":\"0\",\"playerName\":\"プレイヤー\","
            "\"userId\":\"000000000000\",\"password\":\"000000000000\",\"ticketCount\":0,\"playDay\":0,"
            "\"playHour\":0,\"playMinute\":0,\"playSecond\":0,\"getRankingItemTime\":\"0\",\"setIconId\":0,"
            "\"iconGetIds\":\"" +
            empty +
            "\",\"dailyMission1\":[0,0,0,0],\"dailyMission2\":[0,0,0,0],"
            "\"dailyMission3\":[0,0,0,0],\"eventRewordGets\":\"" +
            empty + "\"}")
        << "compact JSON form of the default record, members in declared order";
}

TEST_F(SaveDataTest, SaveThenANewProcessGivesBackEveryField) {
    const SaveData filled = FilledRecord();
    // Copies into the live object, so Save works on the record that Instance() returns.
    SaveData::Instance() = filled;
    ASSERT_TRUE(SaveData::Instance().Save()) << "save";
    EXPECT_EQ(StringEncryptor::Decrypt(FileText()), SaveData::GetJson())
        << "the file is the encrypted JSON form";
    std::vector<std::string> order;
    // ordered_json keeps the order of the text; plain json would sort the names and hide a wrong
    // order.
    const auto parsed = nlohmann::ordered_json::parse(SaveData::GetJson());
    for (const auto& [name, value] : parsed.items()) order.push_back(name);
    EXPECT_EQ(order, SaveData::JsonMemberNames()) << "members in declared order";

    SaveData::ResetForTesting();
    ExpectSameRecord(SaveData::Instance(), filled, "after a new start");
    EXPECT_EQ(SaveData::Instance().SaveDateTime.Kind(), DateTimeKind::Local) << "last play time is local";
    // Widened to double, 0.1f would print as 0.10000000149011612; the file has to hold the short
    // 0.1, which still reads back as the same float.
    EXPECT_EQ(FileJson()["plusCombo"][1].dump(), "0.1") << "floats written short";
}

TEST_F(SaveDataTest, ReadsARecordWrittenWithoutTheNewerMembers) {
    const auto nrbf = LoadVectorFile("nrbf.json");
    ASSERT_TRUE(nrbf.contains("cases")) << "nrbf.json";
    // The vectors are taken by index; the checks of the four reward ids and the 60 icons below
    // would show a changed order.
    const std::string fourTrue = nrbf["cases"][2]["buffer_b64"];
    const std::string sixtyTrue = nrbf["cases"][3]["buffer_b64"];
    platform::LogCapture log;
    // As older versions write it: SaveDateTime as an empty object, floats in full, an unknown
    // member, missing members.
    WriteFile(StringEncryptor::Encrypt(
        "{\"rupinaSumScore\":1200,\"SaveDateTime\":{},\"rupinaHighScore\":300,\"clearCountDay\":2,"
        "\"rewordGetSaved\":\"" +
        fourTrue +
        "\",\"plusScore\":[0,5,0,0],\"plusCombo\":[0.0,0.10000000149011612,0.0,0.0],\"firstPlay\":true,"
        "\"playerName\":\"るぴな\",\"userId\":\"a1b2c3d4e5f6\",\"password\":\"z9y8x7w6v5u4\",\"ticketCount\":"
        "3,"
        "\"someOldMember\":{\"x\":1},\"iconGetIds\":\"" +
        sixtyTrue + "\",\"eventRewordGets\":\"\"}"));
    const SaveData& r = SaveData::Instance();
    EXPECT_EQ(r.rupinaSumScore, 1200) << "rupinaSumScore";
    EXPECT_EQ(r.clearCountDay, 2) << "clearCountDay";
    // An empty object is accepted as a time never set, without a notice or a log line.
    EXPECT_EQ(r.SaveDateTime, DateTime::MinValue()) << "absent SaveDateTime reads as never";
    EXPECT_EQ(r.RewordGetSaved, (IdMap{{29, true}, {30, true}, {31, true}, {53, true}})) << "RewordGetSaved";
    EXPECT_EQ(r.IconGetIds.size(), 60u) << "IconGetIds";
    EXPECT_TRUE(r.EventRewordGets.empty()) << "empty map text gives an empty map";
    // 0.10000000149011612 is 0.1f written out as a double, so narrowing it gives exactly 0.1f.
    EXPECT_EQ(r.plusCombo[1], 0.1f) << "plusCombo[1]";
    EXPECT_EQ(r.playerName, "るぴな") << "playerName";
    EXPECT_EQ(r.nerikaSumScore, 0) << "missing member keeps its default";
    EXPECT_EQ(r.getRankingItemTime, "0") << "missing member keeps its default";
    EXPECT_FALSE(SaveData::TakeNotice().has_value()) << "a good file gives no notice";
    EXPECT_FALSE(log.Contains("SaveData:")) << "nothing to log for such a file";
}

TEST_F(SaveDataTest, MembersOfTheWrongTypeKeepTheirDefaults) {
    platform::LogCapture log;
    // The members go wrong in different ways. 4.0 has no fraction and counts as an integer, 3.5
    // does not. 99999999999 is above 2147483647 and is refused, not cut down to 32 bits.
    const std::string content = StringEncryptor::Encrypt(
        "{\"ticketCount\":\"12\",\"playCount\":4.0,\"playDay\":3.5,\"setIconId\":99999999999,"
        "\"plusScore\":[1,\"x\",3],\"dailyMission1\":[1,2,3,4,5],\"firstPlay\":1,\"playerName\":7,"
        "\"SaveDateTime\":\"soon\",\"plusCombo\":{}}");
    WriteFile(content);
    const SaveData& r = SaveData::Instance();
    EXPECT_EQ(r.ticketCount, 0) << "string for an int";
    EXPECT_EQ(r.playCount, 4) << "integral float for an int is taken";
    EXPECT_EQ(r.playDay, 0) << "fraction for an int";
    EXPECT_EQ(r.setIconId, 0) << "out of int32 range";
    // A bad element costs only its own place: [1, "x", 3] gives 1, 0, 3, and the missing fourth
    // keeps its 0.
    EXPECT_EQ(r.plusScore, (std::array<std::int32_t, 4>{1, 0, 3, 0})) << "bad element left, others set";
    EXPECT_EQ(r.dailyMission1, (std::array<std::int32_t, 4>{1, 2, 3, 4})) << "extra element ignored";
    EXPECT_FALSE(r.firstPlay) << "number for a bool";
    EXPECT_EQ(r.playerName, "プレイヤー") << "number for a string";
    EXPECT_EQ(r.SaveDateTime, DateTime::MinValue()) << "unreadable date-time text";
    // The text could be decrypted and parsed, so the file is copied and not moved away as in the
    // test for unreadable files.
    EXPECT_TRUE(platform::FileExists(FilePath())) << "a readable file with odd members stays in place";
    EXPECT_TRUE(log.Contains("ticketCount: expected a 32-bit integer")) << "the odd member is logged";
    // The next save writes the defaults over those members: a copy of the file is kept first.
    EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500"), content)
        << "a copy of the file as it was";
    EXPECT_TRUE(SaveData::TakeNotice().has_value()) << "the player is told";
    SaveData::Instance().Save();
    // Queued writes are finished first, so the copy is checked after what the save does to the
    // folder.
    platform::FlushBackgroundWrites();
    EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500"), content)
        << "the copy outlives the save";
}

TEST_F(SaveDataTest, AnUnreadableFileIsKeptAsideAndTheGameStartsAfresh) {
    const auto cipher = LoadVectorFile("cipher.json");
    ASSERT_TRUE(cipher.contains("other_passphrase_vector")) << "cipher.json";
    // The reason is a part of the log text and shows how far the content got. Text that is no
    // Base64 fails first; a wrong pass phrase shows up at the padding; 40 Base64 characters are 30
    // bytes, which is no whole number of 8-byte or 16-byte blocks; and a text that decrypts can
    // still fail as JSON.
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"not Base64", "%%% not a save file %%%", "Base64"},
        {"other pass phrase", cipher["other_passphrase_vector"]["ciphertext_b64"], "padding"},
        {"cut short", StringEncryptor::Encrypt(FilledRecord().ToJsonText()).substr(0, 40), "block"},
        {"not JSON", StringEncryptor::Encrypt("{\"ticketCount\":5"), "JSON"},
        {"JSON but not an object", StringEncryptor::Encrypt("[1,2,3]"), "JSON"},
        {"empty file", "", "block"},
    };
    for (const auto& c : cases) {
        // The record is dropped and the folder emptied for each case; a file kept from the case
        // before would make the next name end in -2.
        SaveData::ResetForTesting();
        for (const auto& name : DirectoryEntries()) fs::remove(dir_ + "/" + name);
        WriteFile(c.content);
        platform::LogCapture log;

        ExpectSameRecord(SaveData::Instance(), SaveData(), c.name);
        // The list has one entry, so the file was moved: a copy would have left SaveData beside
        // it.
        EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"SaveData.unreadable-20261223-081500"})
            << c.name << ": the file is moved aside under a dated name";
        EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500"), c.content)
            << c.name << ": its bytes are kept";
        EXPECT_TRUE(log.Contains("SaveData: the save file cannot be read")) << c.name << ": logged";
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": the log names the reason " << c.reason;
        // Taking the notice also clears it, so a second call gets nothing.
        auto notice = SaveData::TakeNotice();
        ASSERT_TRUE(notice.has_value()) << c.name << ": the player is told";
        EXPECT_NE(notice->find("SaveData.unreadable-20261223-081500"), std::string::npos)
            << c.name << ": " << *notice;
        EXPECT_FALSE(SaveData::TakeNotice().has_value()) << c.name << ": told once";

        SaveData::Instance().ticketCount = 1;
        ASSERT_TRUE(SaveData::Instance().Save()) << c.name << ": saving afterwards";
        EXPECT_EQ(FileJson()["ticketCount"], 1) << c.name << ": new file written";
        EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500"), c.content)
            << c.name << ": the kept file is untouched by the save";
    }
}

TEST_F(SaveDataTest, TwoUnreadableFilesInOneSecondKeepBoth) {
    WriteFile("first bad file");
    SaveData::Instance();
    SaveData::ResetForTesting();
    WriteFile("second bad file");
    SaveData::Instance();
    // The clock stands still, so both files ask for the same name; the second gets -2 instead of
    // overwriting the first.
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"SaveData.unreadable-20261223-081500",
                                                            "SaveData.unreadable-20261223-081500-2"}))
        << "second name gets a number";
    EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500-2"), "second bad file")
        << "second file kept";
}

TEST_F(SaveDataTest, AnUnreadableMapKeepsTheRestAndACopyOfTheFile) {
    // The readable map comes after the broken one, so reading has to go on past the failure.
    const std::string content = StringEncryptor::Encrypt(
        "{\"ticketCount\":9,\"iconGetIds\":\"AAEAAAD/////AQAAAAAAAAAMAgAAAA==\",\"rewordGetSaved\":\"" +
        SaveData::Serialize({{7, true}}) + "\"}");
    WriteFile(content);
    platform::LogCapture log;
    const SaveData& r = SaveData::Instance();
    EXPECT_EQ(r.ticketCount, 9) << "the rest of the record is read";
    EXPECT_EQ(r.RewordGetSaved, (IdMap{{7, true}})) << "the readable map is read";
    EXPECT_TRUE(r.IconGetIds.empty()) << "the unreadable map stays empty";
    EXPECT_TRUE(log.Contains("iconGetIds cannot be read")) << "logged";
    // The next save will write an empty icon map over the old text, which is then left only in
    // this copy.
    EXPECT_EQ(platform::ReadWholeFile(dir_ + "/SaveData.unreadable-20261223-081500"), content)
        << "a copy of the file is kept before a save drops the map";
    EXPECT_EQ(platform::ReadWholeFile(FilePath()), content) << "the file itself stays until the next save";
    EXPECT_TRUE(SaveData::TakeNotice().has_value()) << "the player is told";
}

TEST_F(SaveDataTest, AWriteInterruptedBeforeTheRenameLeavesTheOldFile) {
    SaveData::Instance().ticketCount = 5;
    ASSERT_TRUE(SaveData::Instance().Save()) << "first save";
    const std::string before = FileText();

    platform::LogCapture log;
    // Makes the write fail at its last step, before the new content takes the old file's name, so
    // the old file is still complete.
    platform::SetAtomicWriteFailBeforeRename(true);
    SaveData::Instance().ticketCount = 6;
    EXPECT_FALSE(SaveData::Instance().Save()) << "the interrupted save reports failure";
    platform::SetAtomicWriteFailBeforeRename(false);

    EXPECT_EQ(FileText(), before) << "the old file is intact";
    EXPECT_TRUE(log.Contains("SaveData: save failed")) << "failure logged";
    // Save renews the cached text even when the write fails, so the cache holds 6 while the file
    // still holds 5.
    EXPECT_EQ(nlohmann::json::parse(SaveData::GetJson())["ticketCount"], 6) << "the cache holds the new text";
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 5) << "a new start reads the old file";
}

TEST_F(SaveDataTest, GetJsonDataReflectsTheLastSaveNotUnsavedChanges) {
    SaveData::Instance().ticketCount = 3;
    ASSERT_TRUE(SaveData::Instance().Save()) << "save";
    SaveData::Instance().ticketCount = 99;
    // The backup is made from the text of the last save, so it has 3 tickets although the live
    // record has 99.
    const std::string data = SaveData::Instance().GetJsonData();
    EXPECT_EQ(data, FileText()) << "the backup text is the file's text";
    EXPECT_EQ(nlohmann::json::parse(*StringEncryptor::Decrypt(data))["ticketCount"], 3)
        << "unsaved change absent";
    // Equal text has to encrypt to equal output, with nothing random added; the comparison of
    // backup and file above depends on it too.
    EXPECT_EQ(SaveData::Instance().GetJsonData(), data) << "same record, same text";
}

TEST_F(SaveDataTest, SetJsonDataInstallsARestoreWithoutWritingTheFile) {
    SaveData::Instance().ticketCount = 1;
    ASSERT_TRUE(SaveData::Instance().Save()) << "save";
    const std::string before = FileText();
    SaveData restored = FilledRecord();
    const std::string backup = StringEncryptor::Encrypt(restored.ToJsonText());

    SaveData* old = &SaveData::Instance();
    ASSERT_TRUE(SaveData::Instance().SetJsonData(backup)) << "restore accepted";
    // References to the old record do not follow the restore, so callers have to ask Instance()
    // again.
    EXPECT_NE(&SaveData::Instance(), old) << "the live record is a new object";
    ExpectSameRecord(SaveData::Instance(), restored, "restored");
    EXPECT_EQ(FileText(), before) << "not written until the next save";
    ASSERT_TRUE(SaveData::Instance().Save()) << "save after the restore";
    SaveData::ResetForTesting();
    ExpectSameRecord(SaveData::Instance(), restored, "restored and saved");
}

TEST_F(SaveDataTest, SetJsonDataRefusesBadTextAndChangesNothing) {
    const auto cipher = LoadVectorFile("cipher.json");
    ASSERT_TRUE(cipher.contains("other_passphrase_vector")) << "cipher.json";
    SaveData::Instance().ticketCount = 4;
    ASSERT_TRUE(SaveData::Instance().Save()) << "save";
    SaveData::Instance().playCount = 2;  // an unsaved change stays too
    const std::string file = FileText();
    // This text was made at the save, so it still has playCount 0; a refused restore must not
    // refresh it either.
    const std::string json = SaveData::GetJson();
    // The broken map shows the difference from loading a file: there the rest of the record is
    // kept, here one bad map refuses the whole text, although its ticketCount is readable.
    const std::pair<const char*, std::string> cases[] = {
        {"not Base64", "<html>502 Bad Gateway</html>"},
        {"other pass phrase", cipher["other_passphrase_vector"]["ciphertext_b64"]},
        {"not JSON", StringEncryptor::Encrypt("ticketCount=5")},
        {"broken map", StringEncryptor::Encrypt("{\"ticketCount\":5,\"iconGetIds\":\"AAAA\"}")},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        // Comparing addresses shows that no new object was installed, not even one with equal
        // contents.
        SaveData* live = &SaveData::Instance();
        platform::LogCapture log;
        EXPECT_FALSE(SaveData::Instance().SetJsonData(text)) << name << ": refused";
        EXPECT_EQ(&SaveData::Instance(), live) << name << ": same live record";
        EXPECT_EQ(SaveData::Instance().ticketCount, 4) << name << ": saved field kept";
        EXPECT_EQ(SaveData::Instance().playCount, 2) << name << ": unsaved field kept";
        EXPECT_EQ(SaveData::GetJson(), json) << name << ": cached text kept";
        EXPECT_EQ(FileText(), file) << name << ": file kept";
        EXPECT_TRUE(log.Contains("SaveData: restore data refused")) << name << ": logged";
    }
}

TEST_F(SaveDataTest, ReloadSetsOnlyPresentMembersAndDeleteResetsInMemory) {
    // A restore whose JSON lacks the icon map and the name.
    ASSERT_TRUE(SaveData::Instance().SetJsonData(StringEncryptor::Encrypt("{\"ticketCount\":5}")))
        << "restore";
    // Taken after the restore, because a restore puts a new object in place.
    SaveData& r = SaveData::Instance();
    r.ticketCount = 9;
    r.playerName = "changed";
    r.IconGetIds[12] = true;
    // Reload reads the cached text, here that of the restore, since no file has been written yet.
    // It sets the members found in that text and leaves the others, so it is no way back to the
    // defaults.
    r.Reload();
    EXPECT_EQ(r.ticketCount, 5) << "present member read again";
    EXPECT_EQ(r.playerName, "changed") << "absent member left as it is";
    EXPECT_EQ(r.IconGetIds, (IdMap{{12, true}})) << "absent map text leaves the map";

    ASSERT_TRUE(r.Save()) << "save";
    const std::string file = FileText();
    r.Delete();
    ExpectSameRecord(SaveData::Instance(), SaveData(), "after Delete");
    EXPECT_EQ(FileText(), file) << "Delete does not touch the file";
    ASSERT_TRUE(SaveData::Instance().Save()) << "save after Delete";
    EXPECT_EQ(FileJson()["ticketCount"], 0) << "the next save writes the defaults";
}

TEST_F(SaveDataTest, MapTextsMatchTheReferenceBuffers) {
    const auto v = LoadVectorFile("nrbf.json");
    ASSERT_TRUE(v.contains("cases")) << "nrbf.json";
    for (const auto& c : v["cases"]) {
        IdMap map;
        for (const auto& e : c["entries"]) map[e[0].get<int>()] = e[1].get<bool>();
        // The two directions use different forms: saving has to give the whole padded buffer byte
        // for byte, while reading has to accept the bare message as well.
        EXPECT_EQ(SaveData::Serialize(map), c["buffer_b64"].get<std::string>())
            << c["name"].get<std::string>();
        EXPECT_EQ(SaveData::Deserialize(c["exact_b64"].get<std::string>()), map)
            << c["name"].get<std::string>();
    }
}

}  // namespace
