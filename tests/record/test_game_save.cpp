// The save-file inspector, run as a player or tester would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/files.h"
#include "record/save_data.h"
#include "record/string_encryptor.h"

namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. The code starts at -1, a value no test here expects, so a
// run that did not end normally cannot pass for a success or for an expected refusal.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// The test process and the tool it starts meet only in the folder dir_: SaveData writes its file
// there, the tool reads or replaces it, and SaveData loads it again after ResetForTesting.
class GameSaveTool : public ::testing::Test {
  protected:
    platform::Engine engine_;  // the record belongs to the running game
    void SetUp() override {
        tool_ = std::string(GAME_BINARY_DIR) + "/game-save";
        ASSERT_TRUE(fs::exists(tool_)) << "the game-save tool is not built: " << tool_;
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/game-save-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "temporary folder";
        dir_ = pattern;
        platform::SetDataDirectory(dir_);
        SaveData::ResetForTesting();
    }
    void TearDown() override {
        SaveData::ResetForTesting();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the tool through the shell and waits for it to end. The arguments are pasted into the
    // command as they are, so callers put quotes around paths, and unquoted words become separate
    // arguments. Both output files are overwritten by the next call.
    Result Run(const std::string& args) const {
        const std::string out = dir_ + "/stdout";
        const std::string err = dir_ + "/stderr";
        // The time zone is set for the child alone, which makes the local times in the expected
        // texts independent of the machine. Standard input is /dev/null, so a read from it ends at
        // once instead of waiting.
        const std::string command =
            "TZ=Asia/Tokyo '" + tool_ + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = platform::ReadWholeFile(out).value_or("");
        r.err = platform::ReadWholeFile(err).value_or("");
        return r;
    }
    // Returns the path so that a call can stand inside a command text. It uses EXPECT because a
    // fatal ASSERT works only in functions returning void.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(platform::WriteWholeFileAtomic(path, content)) << "writing " << name;
        return path;
    }

    std::string tool_;
    std::string dir_;
};

TEST_F(GameSaveTool, DecodeShowsMapsAndLocalTimesAndEncodeGivesTheFileBack) {
    SaveData& r = SaveData::Instance();
    r.ticketCount = 12;
    // The ids go in as 53, 2 but the map sorts them, and ordered_json compares objects in member
    // order, so the expected JSON below has to name 2 first.
    r.IconGetIds = {{53, true}, {2, true}};
    r.RewordGetSaved = {{101, true}};
    r.plusCombo = {0, 0.1f, 0, 0};
    r.getPlamiumTicketTime = "-8584036552854775808";  // 2026-12-23 00:00:00 in Tokyo
    ASSERT_TRUE(r.Save()) << "save";
    const std::string file = SaveData::GetSaveFilePath();

    Result decoded = Run("decode '" + file + "'");
    ASSERT_EQ(decoded.code, 0) << "decode: " << decoded.err;
    // The third argument switches exceptions off: output that is no JSON gives a discarded value,
    // which then fails the is_object check with the printed text as its message.
    auto json = nlohmann::ordered_json::parse(decoded.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << "decode prints JSON: " << decoded.out;
    EXPECT_EQ(json["IconGetIds"], nlohmann::ordered_json({{"2", true}, {"53", true}})) << "icons expanded";
    EXPECT_EQ(json["RewordGetSaved"], nlohmann::ordered_json({{"101", true}})) << "rewards expanded";
    EXPECT_EQ(json["EventRewordGets"], nlohmann::ordered_json::object()) << "event rewards expanded";
    EXPECT_FALSE(json.contains("iconGetIds")) << "the raw text is replaced by the map";
    EXPECT_EQ(json["getPlamiumTicketTime_local"], "2026-12-23 00:00:00") << "local time shown";
    EXPECT_EQ(json["getRankingItemTime_local"], "never") << "\"0\" shown as never";
    EXPECT_EQ(json["ticketCount"], 12) << "plain member";

    const std::string readable = Write("readable.json", decoded.out);
    Result encoded = Run("encode '" + readable + "'");
    ASSERT_EQ(encoded.code, 0) << "encode: " << encoded.err;
    // The tool ends its output with a newline that the save file lacks, hence the one added here.
    // Encrypted texts are compared, so this holds only while equal records encrypt to equal text.
    EXPECT_EQ(encoded.out, platform::ReadWholeFile(file).value_or("") + "\n")
        << "decode then encode is lossless";

    json["ticketCount"] = 777;
    json["IconGetIds"]["54"] = true;
    json["getPlamiumTicketTime_local"] = "edited helper members are ignored";
    json.erase("playerName");
    Result edited = Run("encode '" + Write("edited.json", json.dump()) + "'");
    ASSERT_EQ(edited.code, 0) << "encode edited: " << edited.err;
    // Puts the tool's output in place of the save file, trailing newline included, so the load
    // below also shows that the game accepts that newline.
    Write("SaveData", edited.out);
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 777) << "edited ticket count";
    EXPECT_EQ(SaveData::Instance().IconGetIds, (std::map<int, bool>{{2, true}, {53, true}, {54, true}}))
        << "edited icons";
    EXPECT_EQ(SaveData::Instance().getPlamiumTicketTime, "-8584036552854775808") << "helper member ignored";
    EXPECT_EQ(SaveData::Instance().playerName, "プレイヤー") << "missing member takes its default";
    EXPECT_EQ(SaveData::Instance().plusCombo[1], 0.1f) << "float kept";
}

TEST_F(GameSaveTool, EncodeWritesTheSaveFileItselfWholeOrNotAtAll) {
    SaveData::Instance().ticketCount = 12;
    ASSERT_TRUE(SaveData::Instance().Save()) << "save";
    const std::string file = SaveData::GetSaveFilePath();
    const std::string before = platform::ReadWholeFile(file).value_or("");

    Result written = Run("encode '" + Write("ok.json", "{\"ticketCount\": 500}") + "' -o '" + file + "'");
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_TRUE(written.out.empty()) << "nothing printed: " << written.out;
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 500) << "the game reads the written file";
    Result other = Run("encode -o '" + dir_ + "/copy' '" + Write("ok2.json", "{\"ticketCount\": 3}") + "'");
    EXPECT_EQ(other.code, 0) << "-o may come first: " << other.err;
    const std::string good = platform::ReadWholeFile(file).value_or("");
    // If the first encode had left the file as the game saved it, the later comparisons with good
    // would say nothing about the tool's own output.
    ASSERT_NE(good, before);

    struct Case {
        const char* name;
        std::string args;
        // In this table 1 stands for input that was refused and 2 for a command line that cannot
        // be used.
        int code;
    } cases[] = {
        {"invalid JSON", "encode '" + Write("bad.json", "{\"ticketCount\": 1,") + "' -o '" + file + "'", 1},
        {"a wrong type", "encode '" + Write("type.json", "{\"ticketCount\": \"x\"}") + "' -o '" + file + "'",
         1},
        {"a missing input", "encode '" + dir_ + "/missing.json' -o '" + file + "'", 1},
        {"-o without a file", "encode '" + Write("ok3.json", "{}") + "' -o", 2},
    };
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_EQ(platform::ReadWholeFile(file).value_or(""), good)
            << c.name << ": the save file is untouched";
    }
    // The scan comes after both successful and refused writes, so it finds leftovers of either.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) left.push_back(e.path());
    EXPECT_TRUE(left.empty()) << "no temporary file is left";

    {
        platform::DataDirectoryLock game(dir_);
        ASSERT_TRUE(game.held());
        // The input is valid, so the held lock is the only reason left for a refusal.
        Result r = Run("encode '" + Write("ok4.json", "{\"ticketCount\": 9}") + "' -o '" + file + "'");
        EXPECT_EQ(r.code, 1) << "refused while a game runs on the folder";
        EXPECT_NE(r.err.find("the game is running"), std::string::npos) << r.err;
        EXPECT_EQ(platform::ReadWholeFile(file).value_or(""), good) << "and the file is untouched";
    }
    Result help = Run("--help");
    // A shell empties the target of a redirection before the tool starts, so a refused encode
    // would cost the player the save file; with -o the old file stays.
    EXPECT_EQ(help.out.find("> SaveData"), std::string::npos) << "the help redirects into no save file";
    EXPECT_NE(help.out.find("-o OUT"), std::string::npos) << help.out;
}

TEST_F(GameSaveTool, BadInputIsRefusedWithAClearMessage) {
    const std::string notSave = Write("not-save", "hello there");
    // Encrypted properly but holding an array, so it gets through decryption and is refused only
    // at the check for an object.
    const std::string other = Write("other", StringEncryptor::Encrypt("[1,2]"));
    struct Case {
        const char* name;
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"decode a text that is no save file", "decode '" + notSave + "'", 1, "not a save file"},
        {"decode a missing file", "decode '" + dir_ + "/missing'", 1, "cannot be read"},
        {"decode JSON that is no record", "decode '" + other + "'", 1, "not a JSON object"},
        {"encode invalid JSON", "encode '" + Write("bad.json", "{\"ticketCount\": 1,") + "'", 1,
         "not valid JSON"},
        {"encode a misspelt member", "encode '" + Write("typo.json", "{\"tiketCount\": 1}") + "'", 1,
         "unknown member \"tiketCount\""},
        {"encode a wrong type", "encode '" + Write("type.json", "{\"ticketCount\": \"many\"}") + "'", 1,
         "ticketCount: expected a 32-bit integer"},
        {"encode a bad map id", "encode '" + Write("id.json", "{\"IconGetIds\": {\"x\": true}}") + "'", 1,
         "not an integer id"},
        {"encode both map forms",
         "encode '" + Write("both.json", "{\"IconGetIds\": {}, \"iconGetIds\": \"\"}") + "'", 1,
         "both given"},
        {"no command", "", 2, "usage"},
        {"unknown command", "show x", 2, "usage"},
    };
    // In the case with both map forms the two maps are empty, so their presence together is what
    // gets refused, not a conflict between their contents.
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": message was: " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name << ": nothing on standard output";
    }
    Result help = Run("--help");
    EXPECT_EQ(help.code, 0) << "--help";
    EXPECT_NE(help.out.find("decode FILE"), std::string::npos) << "--help lists decode";
}

TEST_F(GameSaveTool, TimeConvertsBetweenLocalAndStoredTexts) {
    Result toStored = Run("time 2026-12-23 00:00:00");
    EXPECT_EQ(toStored.code, 0) << "time to stored: " << toStored.err;
    // Adding 2^63 to this number gives 639335484000000000 ticks of 100 ns since the year 1. That
    // is 15:00 UTC on the day before, which is midnight in Tokyo, nine hours ahead.
    EXPECT_EQ(toStored.out, "-8584036552854775808\n") << "Tokyo midnight";
    // The value starts with a minus sign and must still be taken as a time, not as an option.
    Result toLocal = Run("time -8584036552854775808");
    EXPECT_EQ(toLocal.out, "2026-12-23 00:00:00\n") << "stored text back";
    EXPECT_EQ(Run("time 0").out, "never\n") << "\"0\"";
    EXPECT_EQ(Run("time tomorrow").code, 1) << "unreadable time";
}

}  // namespace
