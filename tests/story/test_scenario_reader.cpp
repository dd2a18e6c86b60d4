// The scenario reader: lines, fields, numbers, the check of every command's fields, the voices'
// names, the scenario list, and the shipped scenarios themselves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/resources.h"
#include "story/scenario_reader.h"
#include "tables/heroines.h"

using namespace scenario;

TEST(ScenarioReader, LinesSplitAtTheLineFeedAloneAndKeepTheCarriageReturn) {
    EXPECT_EQ(SplitLines("a\nb\n"), (std::vector<std::string>{"a", "b"})) << "no empty line after the last";
    EXPECT_EQ(SplitLines("a\r\nb"), (std::vector<std::string>{"a\r", "b"})) << "CR stays part of the line";
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"})) << "an empty line is a line";
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(SplitLines("a\rb"), (std::vector<std::string>{"a\rb"})) << "a CR alone ends no line";
}

// There is one field more than there are hashes, empty ones included: the four hashes of the
// choice line give five fields. Even an empty line gives one empty field, so reading field 0 needs
// no size check, and the test of the shipped scenarios below relies on that.
TEST(ScenarioReader, FieldsSplitAtEveryHashAndAreTakenAsWritten) {
    EXPECT_EQ(SplitFields("セリフ# るぴな #やあ\r"),
              (std::vector<std::string>{"セリフ", " るぴな ", "やあ\r"}));
    EXPECT_EQ(SplitFields("選択肢#表示#A##"), (std::vector<std::string>{"選択肢", "表示", "A", "", ""}));
    EXPECT_EQ(SplitFields(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitFields("#"), (std::vector<std::string>{"", ""}));
}

// The parsers take the whole text or refuse it; a number with anything before or after it is not
// read in part. Callers must go by the result, since what the output holds after a refusal is not
// fixed here.
TEST(ScenarioReader, NumbersAreWholeDecimalTextsOnly) {
    int v = -1;
    EXPECT_TRUE(ParseInt("30", &v));
    EXPECT_EQ(v, 30);
    EXPECT_TRUE(ParseInt("-2", &v));
    EXPECT_EQ(v, -2);
    // Among these, 99999999999 does not fit a 32-bit int and must be refused, not wrapped. "3\r"
    // is what a wait would hold in a file with CRLF line ends.
    for (const char* bad : {"", "-", "3 ", " 3", "3\r", "abc", "1.5", "99999999999", "0x10", "３"})
        EXPECT_FALSE(ParseInt(bad, &v)) << "'" << bad << "'";
    double d = 0;
    EXPECT_TRUE(ParseDecimal("0.5", &d));
    EXPECT_DOUBLE_EQ(d, 0.5);
    EXPECT_TRUE(ParseDecimal(".25", &d));
    EXPECT_DOUBLE_EQ(d, 0.25);
    EXPECT_TRUE(ParseDecimal("2", &d));
    // Exponents, "nan" and "inf" are forms that strtod would take; here only digits and one
    // decimal point count.
    for (const char* bad : {"", ".", "0,5", "1e3", "1.5s", "nan", "inf"})
        EXPECT_FALSE(ParseDecimal(bad, &d)) << "'" << bad << "'";
    // The caller supplies room for three ints. Exactly three parts are needed, each from 0 to 255
    // and without spaces.
    int rgb[3];
    EXPECT_TRUE(ParseColor("255,0,128", rgb));
    EXPECT_EQ(rgb[2], 128);
    for (const char* bad : {"255,0", "256,0,0", "0,0,0,0", "a,b,c", "0, 0, 0", "-1,0,0"})
        EXPECT_FALSE(ParseColor(bad, rgb)) << "'" << bad << "'";
}

TEST(ScenarioReader, EachMalformedLineIsReportedOnceWithItsLine) {
    // `bad` means exactly one problem for the line; a good line must give none.
    struct Case {
        const char* line;
        bool bad;
    };
    // Neighbouring rows show where the limits lie. A trailing CR is accepted in a background's
    // name, since names are not checked, but refused in a wait, which needs a number. A choice
    // display needs all five fields, so "A##" passes and "A#B", with only four, does not.
    const Case cases[] = {
        {"背景#Classroom", false},
        {"背景#Classroom\r", false},  // the player looks for the picture and shows white
        {"背景", true},
        {"BGM#再生#Home", false},
        {"BGM#停止", false},
        {"BGM#再生", true},
        {"BGM#流す#Home", true},
        {"SE#cursor1", false},
        {"SE", true},
        {"るぴな#表示", false},
        {"ねりか#移動#Left", false},
        {"ゆのん#ポーズ#3", false},
        {"ゆのん#表情#abc", true},
        {"るぴな#移動", true},
        {"るぴな#踊る", true},
        {"選択肢#表示#A##", false},
        {"選択肢#表示#A#B", true},
        {"選択肢#遷移", true},
        {"セリフ##ナレーション", false},
        {"セリフ#るぴな", true},
        {"待機#30", false},
        {"待機#abc", true},
        {"待機#30\r", true},
        {"待機", true},
        {"エフェクト#フェードアウト#横#255,255,255#0.5", false},
        {"エフェクト#フェードイン#なにか#0,0,0#1", false},  // an unknown kind is a plain fade
        {"エフェクト#フェードイン#横#255,0#1", true},
        {"エフェクト#フェードイン#横#0,0,0#x", true},
        {"エフェクト#フェードイン#横#0,0,0", true},
        {"エフェクト#ステージエフェクト#1", false},
        {"エフェクト#ステージエフェクト#one", true},
        {"エフェクト#光る", true},
        {"ジャンプ#END#L", false},
        {"ジャンプ#LATER#L", true},
        {"謎の命令#1", true},
        {"", false},
    };
    // A well-formed line goes first, so the expected line number is 2 and a flag or number that is
    // off by one is caught. Check fills the empty vector with one entry per line.
    for (const Case& c : cases) {
        std::vector<bool> bad;
        const std::vector<Problem> problems = Check({"セリフ##前", c.line}, &bad);
        EXPECT_EQ(problems.size(), c.bad ? 1u : 0u) << c.line;
        EXPECT_EQ(bad.at(1), c.bad) << c.line;
        EXPECT_FALSE(bad.at(0)) << c.line;
        if (!problems.empty()) {
            EXPECT_EQ(problems[0].line, 2) << c.line;
        }
    }
}

TEST(ScenarioReader, AJumpNeedsItsTargetFurtherDown) {
    std::vector<bool> bad;
    auto problems = Check({"ジャンプ#END#L", "ジャンプ#START#L"}, &bad);
    ASSERT_EQ(problems.size(), 1u) << "a target above does not count";
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_TRUE(bad[1]);
    EXPECT_TRUE(Check({"ジャンプ#START#L", "セリフ##x", "選択肢#遷移#L"}).empty())
        << "a choice's target serves";
    EXPECT_EQ(Check({"ジャンプ#START#L", "選択肢#遷移#L\r"}).size(), 1u) << "labels are compared exactly";
}

// The number of full-width question marks tells the hidden speakers apart: four for figure 1,
// three for 2 and two for 3. One alone, or ASCII marks, give 0, which means no figure.
TEST(ScenarioReader, SpeakersAndTheirVoices) {
    const std::pair<const char*, int> speakers[] = {
        {"るぴな", 1}, {"？？？？", 1}, {"ねりか", 2}, {"？？？", 2}, {"ゆのん", 3},
        {"？？", 3},   {"", 0},         {"???", 0},    {"？", 0},     {"先生", 0}};
    for (const auto& [name, figure] : speakers) EXPECT_EQ(SpeakerFigure(name), figure) << name;
    EXPECT_EQ(VoiceName("？？？", "こんにちは"), VoiceName("ねりか", "こんにちは")) << "the same voice";
    EXPECT_NE(VoiceName("るぴな", "こんにちは"), VoiceName("ねりか", "こんにちは"));
    EXPECT_NE(VoiceName("るぴな", "こんにちは"), VoiceName("るぴな", "こんばんは"));
    // rfind with position 0 tests for a prefix: it can only match at the very start of the name.
    EXPECT_EQ(VoiceName("るぴな", "x").rfind("Story/rupina_", 0), 0u);
    EXPECT_EQ(VoiceName("", "x"), "") << "narration has no voice";
    const auto spoken = SpokenLines(
        {"セリフ##地の文", "セリフ#ゆのん#ねむい#ねむーい", "セリフ#るぴな#", "セリフ#るぴな#よし"});
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0].reading, "ねむーい") << "field 3 is the reading";
    EXPECT_EQ(spoken[1].reading, "よし") << "without one the line is read";
    EXPECT_EQ(spoken[1].line, 4);
}

TEST(ScenarioReader, TheListLeavesOutMalformedRows) {
    std::vector<Problem> problems;
    const auto list = ParseList(
        "# c\nnumber\tfile\ttitle\n0\tPrologue\tプロローグ\r\n1001\tTutorial1\tT\nx\tA\n2\t../x\n3\n",
        &problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file, "Prologue") << "CRLF rows are read";
    EXPECT_EQ(list[1].scenarioNumber, 1001);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].line, 5);
    EXPECT_EQ(problems[1].line, 6) << "a file name may not leave the folder";
    EXPECT_EQ(problems[2].line, 7);
}

// Every scenario the game ships is listed, reads without a problem, and every label it offers has
// its target; every story a reward unlocks is in the list.
// The stories name their speakers as the heroine table does.
TEST(ShippedScenarios, SpeakTheNamesOfTheHeroineTable) {
    // The reader's speaker names and the table must agree: a heroine renamed only in the table
    // would get figure 0 here, and no figure would speak her lines.
    platform::Engine engine;  // the resources a running game reads
    ASSERT_EQ(HeroineTable::Shipped().all().size(), 3u);
    for (const Heroine& h : HeroineTable::Shipped().all())
        EXPECT_EQ(scenario::SpeakerFigure(h.name), h.number) << h.id;
}

TEST(ShippedScenarios, AreWellFormedAndComplete) {
    platform::Engine engine;  // the resources a running game reads
    auto listText = platform::Resources::LoadText("Scenarios/ScenarioList.tsv");
    ASSERT_TRUE(listText.has_value());
    std::vector<Problem> listProblems;
    const auto list = ParseList(*listText, &listProblems);
    EXPECT_TRUE(listProblems.empty());
    std::set<int> numbers;
    for (const ListEntry& e : list) {
        // insert() reports in `second` whether the number was new, so a repeated number fails
        // here.
        EXPECT_TRUE(numbers.insert(e.scenarioNumber).second) << "number " << e.scenarioNumber << " twice";
        // Scenarios are loaded by their name without extension, while the tables are asked for
        // with theirs.
        auto text = platform::Resources::LoadText("Scenarios/" + e.file);
        ASSERT_TRUE(text.has_value()) << e.file;
        EXPECT_EQ(text->find('\r'), std::string::npos) << e.file << ": line feeds only";
        const auto lines = SplitLines(*text);
        // ADD_FAILURE does not stop the test, so one run lists the problems of all the scenarios.
        for (const Problem& p : Check(lines)) ADD_FAILURE() << e.file << ":" << p.line << ": " << p.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto f = SplitFields(lines[i]);
            // The size is tested before field 1 is read. Displays that are too short can be passed
            // over, because Check has already reported them.
            if (f[0] != "選択肢" || f.size() < 5 || f[1] != "表示") continue;
            // Fields 2 to 4 are the labels of the three buttons; an empty one offers no button and
            // needs no target.
            for (size_t k = 2; k < 5; ++k) {
                if (f[k].empty()) continue;
                bool found = false;
                // The search starts below the choice, as a target further up does not count.
                for (size_t j = i + 1; j < lines.size() && !found; ++j)
                    found = IsBranchTarget(SplitFields(lines[j]), f[k]);
                EXPECT_TRUE(found) << e.file << ":" << i + 1 << ": choice '" << f[k] << "' has no target";
            }
        }
        EXPECT_FALSE(SpokenLines(lines).empty()) << e.file << " has spoken lines";
    }
    // Code asks for some stories by number, as the tutorial dialog does with 1003, so these must
    // stay in the list whatever else changes.
    for (int n : {0, 1001, 1002, 1003, 1004}) EXPECT_TRUE(numbers.count(n)) << n;
    for (const char* heroine : {"rupina", "nerika", "yunon"})
        for (const char* kind : {"High", "Sum"}) {
            const std::string table = std::string("Tables/Reward_") + heroine + "_" + kind + ".tsv";
            auto text = platform::Resources::LoadText(table);
            ASSERT_TRUE(text.has_value()) << table;
            for (const std::string& line : SplitLines(*text)) {
                // The marker is 7 characters long, a tab, five letters and a tab, so the number
                // starts at `at + 7` and runs to the next tab. If the row ends there, find gives
                // npos and substr takes all the rest.
                const size_t at = line.find("\tStory\t");
                if (at == std::string::npos) continue;
                int n = 0;
                const std::string rest = line.substr(at + 7);
                ASSERT_TRUE(ParseInt(rest.substr(0, rest.find('\t')), &n)) << line;
                EXPECT_TRUE(numbers.count(n)) << table << ": story " << n << " is not in the list";
            }
        }
}
