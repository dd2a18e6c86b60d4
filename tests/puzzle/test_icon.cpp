// Icon bonuses: each factor function's values, the edge cases of the factors in a clear, the base
// values, the icon table and its loader, and whole plays with icons replayed to known scores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include "flow/play_session.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle_fixture.h"
#include "tables/icon_setting.h"

using namespace puzzletest;
using IBS = IconBonusScript;

namespace {

// Builds the list the kind factors read. Slot 0 stays PV::EMPTY and the chain starts at slot 1, so
// a chain of two fills slots 1 and 2 and the rest keep the empty marker. The chain must fit in the
// slots after slot 0, because the index is not checked here.
SelectList Rows(const std::vector<std::pair<std::string, std::string>>& pieces) {
    SelectList l;
    for (auto& r : l) r = {PV::EMPTY, PV::EMPTY};
    for (size_t i = 0; i < pieces.size(); ++i) l[i + 1] = {pieces[i].first, pieces[i].second};
    return l;
}

// Scope guard for the equipped icon, which the factor functions read from the saved record and not
// from an argument. The destructor puts back 0, not the earlier value, so two guards must not be
// nested when the outer icon still matters afterwards.
struct Equip {
    explicit Equip(int icon) { SaveData::Instance().setIconId = icon; }
    ~Equip() { SaveData::Instance().setIconId = 0; }
};

// The one float argument stands for a count or for a time fraction, depending on the function, and
// the switch casts it back to int for the counting ones. The rows sit on both sides of each edge:
// icon 34 falls by 0.4 a piece, so 99 pieces give 41 - 39.6 = 1.4 and 100 give 1. Icon 16
// alternates by sixths of the time: 0.9 and 0.5 give 1.4, 0.7 and 0.05 give 0.6. The last rows
// check that a function ignores an icon which is not its own.
TEST(IconFactors, EachFunctionGivesItsIconsValueAndOneOtherwise) {
    test::Harness h;  // a fresh record
    enum Fn { Combo, Vanish, Time, Blocker, Form, Twenty, Ten };
    struct Case {
        const char* what;
        int icon;
        Fn fn;
        float arg;
        float expected;
    } cases[] = {
        {"33 above 14", 33, Combo, 15, 1.2f},
        {"33 at 14", 33, Combo, 14, 1},
        {"34 first clear", 34, Vanish, 0, 41},
        {"34 at 99", 34, Vanish, 99, 1.4f},
        {"34 at 100", 34, Vanish, 100, 1},
        {"47 at 250", 47, Vanish, 250, 1.5f},
        {"16 at 0.9", 16, Time, 0.9f, 1.4f},
        {"16 at 0.7", 16, Time, 0.7f, 0.6f},
        {"16 at 0.05", 16, Time, 0.05f, 0.6f},
        {"16 at 0.5 (fourth sixth)", 16, Time, 0.5f, 1.4f},
        {"16 at 1", 16, Time, 1, 1},
        {"35 at 0", 35, Time, 0, 1.4f},
        {"35 at 1", 35, Time, 1, 1},
        {"36 at 1", 36, Time, 1, 1.4f},
        {"36 at 0.5", 36, Time, 0.5f, 1.1f},
        {"48 at 0.5", 48, Time, 0.5f, 1.3f},
        {"48 at 0.49", 48, Time, 0.49f, 1},
        {"37 three blockers", 37, Blocker, 3, 1.3f},
        {"42 four links", 42, Form, 4, 1},
        {"42 ten links", 42, Form, 10, 1.3f},
        {"43 two clears", 43, Twenty, 2, 1.2f},
        {"51 three clears", 51, Ten, 3, 1.3f},
        {"no icon, combo", 0, Combo, 30, 1},
        {"no icon, vanish", 0, Vanish, 0, 1},
        {"no icon, time", 0, Time, 0.9f, 1},
        {"other icon, time", 33, Time, 0.9f, 1},
        {"other icon, form", 43, Form, 10, 1},
        {"other icon, twenty", 42, Twenty, 5, 1},
    };
    for (const Case& c : cases) {
        // The guard lives for one turn of the loop, so each row runs with its own icon and the
        // record is back at 0 before the next row.
        Equip e(c.icon);
        float v = 0;
        switch (c.fn) {
            case Combo:
                v = IBS::ComboBorderFunction(static_cast<int>(c.arg));
                break;
            case Vanish:
                v = IBS::VanishBorderFunction(static_cast<int>(c.arg));
                break;
            case Time:
                v = IBS::TimeBonusFunction(c.arg);
                break;
            case Blocker:
                v = IBS::VanishBlockerFunction(static_cast<int>(c.arg));
                break;
            case Form:
                v = IBS::FormBonusFunction(static_cast<int>(c.arg));
                break;
            case Twenty:
                v = IBS::TwentyBonusFunction(static_cast<int>(c.arg));
                break;
            case Ten:
                v = IBS::TenBonusFunction(static_cast<int>(c.arg));
                break;
        }
        // The factors are single-precision sums, so a value such as 1.3 need not be hit exactly;
        // the tolerance is far below the smallest step in the table.
        EXPECT_NEAR(v, c.expected, 1e-5) << c.what;
    }
}

// Each matching piece adds a fixed share to 1. Icon 3 counts four red Flowers and skips the
// wildcard between them: 1 + 4 x 0.1 = 1.4. Icons 38, 45 and 52 match the motif in any of the
// colours listed here and add 0.05 a piece, so three Flowers give 1.15 and the Heart next to a
// Ribbon adds nothing.
TEST(IconFactors, KindFactorsCountTheirKindOrMotif) {
    test::Harness h;
    struct Case {
        const char* what;
        int icon;
        std::vector<std::pair<std::string, std::string>> chain;
        float expected;
    } cases[] = {
        {"icon 3: four FlowerRed and a wildcard",
         3,
         {{"Flower", "Red(Clone)"},
          {"Flower", "Red(Clone)"},
          {"Wildcard", "Free(Clone)"},
          {"Flower", "Red(Clone)"},
          {"Flower", "Red(Clone)"}},
         1.4f},
        {"icon 3: other kinds count nothing", 3, {{"Flower", "Blue(Clone)"}, {"Heart", "Red(Clone)"}}, 1},
        {"icon 12: PencilRed", 12, {{"Pencil", "Red(Clone)"}, {"Pencil", "Red(Clone)"}}, 1.2f},
        {"icon 45: the grey Flower counts",
         45,
         {{"Flower", "Red(Clone)"}, {"Flower", "Blue(Clone)"}, {"Flower", "Gray(Clone)"}},
         1.15f},
        {"icon 38: Ribbons", 38, {{"Ribbon", "Red(Clone)"}, {"Heart", "Red(Clone)"}}, 1.05f},
        {"icon 52: Pencils", 52, {{"Pencil", "Gray(Clone)"}, {"Pencil", "Blue(Clone)"}}, 1.1f},
        {"no icon", 0, {{"Flower", "Red(Clone)"}, {"Flower", "Red(Clone)"}}, 1},
    };
    for (const Case& c : cases) {
        Equip e(c.icon);
        EXPECT_NEAR(IBS::PieceMatchFunction(Rows(c.chain)), c.expected, 1e-5) << c.what;
    }
}

// A heroine's icon changes the base values when that heroine plays; with another one they fall
// back to 100 and 0.1, the values of icon 0. Icon 32, for example, gives 150 and 0.15 to heroine 1
// but 100 and 0.1 to heroines 2 and 3. Icon 27 raises the score alone and icon 28 the combo alone,
// so the two values are independent of each other.
TEST(IconFactors, BaseValuesOfTheHeroineIconsHoldForTheirHeroineOnly) {
    platform::Engine engine;  // the icon table a running game read
    struct Case {
        int icon, heroine;
        float score, combo;
    } cases[] = {{32, 1, 150, 0.15f}, {32, 2, 100, 0.1f},   {32, 3, 100, 0.1f}, {39, 2, 125, 0.175f},
                 {39, 1, 100, 0.1f},  {46, 3, 175, 0.125f}, {46, 2, 100, 0.1f}, {27, 2, 200, 0.1f},
                 {28, 3, 100, 0.2f},  {0, 1, 100, 0.1f}};
    for (const Case& c : cases) {
        // Scores are whole numbers that a float holds exactly, so they are compared for equality;
        // the combo values are decimal fractions and need a tolerance.
        EXPECT_EQ(IBS::BaseScoreOf(c.icon, c.heroine), c.score)
            << "icon " << c.icon << ", heroine " << c.heroine;
        EXPECT_NEAR(IBS::BaseComboOf(c.icon, c.heroine), c.combo, 1e-6)
            << "icon " << c.icon << ", heroine " << c.heroine;
    }
    // These functions take the icon id as an argument, so no icon has to be equipped. Id 0 shows
    // the value without a bonus: 100 for the sum-up booster and 360 seconds for a heart, against
    // 225 and 300 with the icons.
    EXPECT_EQ(IBS::SumUpBoosterOf(21), 225) << "icon 21's sum-up booster";
    EXPECT_EQ(IBS::SumUpBoosterOf(0), 100);
    EXPECT_NEAR(IBS::DoubleUpBoosterOf(22), 0.25f, 1e-6) << "icon 22's double-up booster";
    EXPECT_EQ(IBS::HeartRecoverySecondsOf(18), 300) << "icon 18";
    EXPECT_EQ(IBS::HeartRecoverySecondsOf(0), 360);
    EXPECT_EQ(IBS::SumScoreFactorOf(26), 2) << "icon 26";
}

// Fixture for plays on a prepared board. The base SetUp has to run first because pm is used right
// after it. TearDown takes the icon off again, since the record is a singleton that outlives the
// test and would carry the icon into the next one.
class IconPlayTest : public PuzzleTest {
  protected:
    void SetUp() override {
        PuzzleTest::SetUp();
        pm->happningTime = {0, 0, 0};
        PlaySession::Current().blokLess = true;
    }
    void TearDown() override { SaveData::Instance().setIconId = 0; }
    // Traces a chain through the cells and waits for the board to come to rest, so that a caller
    // reads the manager's values after the clear is over. A failed ASSERT here returns from this
    // helper alone; the calling test goes on.
    void Clear(const std::vector<std::pair<int, int>>& cells) {
        TracePieces(cells);
        ASSERT_TRUE(Settle());
    }
};

// Without an icon a clear of n pieces scores (n - 1) x 100 x (1 + 0.1 x links), so five pieces
// give 400 x 1.4 = 560. With nothing cleared yet icon 34 multiplies that by 41.
TEST_F(IconPlayTest, Icon34MultipliesTheFirstClearBy41AndStopsAtAHundredPieces) {
    SaveData::Instance().setIconId = 34;
    pm->nowSeconds = pm->seconds * 0.5f;
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    Clear({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    EXPECT_EQ(PuzzleManager::Current()->addScore, 22960) << "560 x 41";
    // Setting the counter directly reaches the border without playing a hundred pieces. The board
    // is filled again because the first clear took pieces from it.
    PuzzleManager::Current()->clearPiece = 100;
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    Clear({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    EXPECT_EQ(PuzzleManager::Current()->addScore, 560) << "after 100 pieces the factor is 1";
}

TEST_F(IconPlayTest, Icon42RaisesALastingMultiplierPerFiveShapeLinks) {
    SaveData::Instance().setIconId = 42;
    // Scores a made-up chain by setting its length and shape links on the manager and calling
    // PuzzleGenerate, without tracing pieces. formBonus goes back to 0 after each call so that no
    // links leak into the next one; the multiplier in formBonusFunction is left alone, because its
    // lasting from call to call is what the test is about.
    auto score = [&](int n, float links) {
        PuzzleManager::Current()->pieceChain = n;
        PuzzleManager::Current()->formBonus = links;
        pm->PuzzleGenerate();
        PuzzleManager::Current()->formBonus = 0;
        return PuzzleManager::Current()->addScore;
    };
    EXPECT_EQ(score(5, 0), 560) << "plain clear";
    // The returned score does not matter here, just the effect on the multiplier: four links are
    // one short of the first step of five.
    score(6, 4);
    EXPECT_EQ(pm->formBonusFunction, 1.0f) << "four shape links change nothing";
    const int32_t ten = score(11, 10);
    EXPECT_NEAR(pm->formBonusFunction, 1.3f, 1e-6) << "ten shape links raise it by 0.3";
    // 11 pieces, 10 links, 10 shape links: (0.1 x 20 + 1) x 1000 = 3000, x 1.3 (1.29999995 in
    // single precision, truncated).
    EXPECT_EQ(ten, 3899) << "the clear that raised it already has it";
    // In single precision 560 x 1.29999995 rounds to 728 exactly, so truncation costs nothing
    // here, whereas 3000 x 1.29999995 rounds to just under 3900 and loses a point.
    EXPECT_EQ(score(5, 0), 728) << "later clears keep it: 560 x 1.3";
}

TEST_F(IconPlayTest, Icons41And49OnABomb) {
    for (int icon : {41, 49}) {
        SaveData::Instance().setIconId = icon;
        // Both icons run on the same manager, and the pass before has already cleared pieces, so
        // the first-clear state is set again for each.
        pm->firstAttack = true;
        std::vector<std::string> b(30, "Heart_Red");
        // Index 14 is the cell (2, 2), as 2 x 6 + 2 = 14. It lies away from the edges, so the
        // blast takes a full three by three square.
        b[14] = "Bom";
        SetBoard(b);
        h.Tap(RootOf(2, 2));
        EXPECT_EQ(PuzzleManager::Current()->pieceChain, 9) << "icon " << icon << ": the blast";
        // A blast of 9 scores 1440 without an icon.
        EXPECT_EQ(PuzzleManager::Current()->addScore, icon == 41 ? 7200 : 2160)
            << "icon " << icon << " on a bomb";
        ASSERT_TRUE(Settle());
        SetBoard(std::vector<std::string>(30, "Heart_Red"));
        Clear({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
        // The ordinary clear that follows is worth 560: icon 41 has used up its bonus and leaves
        // it there, while icon 49 again gives x 1.5 = 840.
        EXPECT_EQ(PuzzleManager::Current()->addScore, icon == 41 ? 560 : 840)
            << "icon " << icon << ": 41 no later clear, 49 every clear without shape links";
    }
}

// Loads the table from its real path, so an edit to the shipped data that drops an icon, a picture
// or a text fails here and not in a running game.
TEST(IconTable, TheShippedTableHasEveryIconWithItsPictureAndTexts) {
    test::Harness h;
    std::string error;
    auto t = IconSetting::Load(IconSetting::PATH, &error);
    ASSERT_TRUE(t.has_value()) << error;
    ASSERT_EQ(t->icons.size(), 54u) << "ids 0 to 53";
    EXPECT_EQ(t->firstGetIconNumber, std::vector<int>{0}) << "the plain icon is owned from the start";
    int drawable = 0, rare = 0;
    for (size_t i = 0; i < t->icons.size(); ++i) {
        const IconKind& k = t->icons[i];
        // An icon's position in the list is its id, and the picture's name is built from that id;
        // a row out of order would show the wrong picture and fails on this line.
        EXPECT_EQ(k.iconSprite.path, "Art/Icons/Icon_" + std::to_string(i)) << "icon " << i;
        EXPECT_FALSE(platform::Resources::Resolve(k.iconSprite.path + ".svg").empty())
            << "icon " << i << " picture";
        EXPECT_FALSE(k.iconName.empty() || k.abilityText.empty()) << "icon " << i;
        // An empty getText marks an icon that comes from the draw; the others carry a text on how
        // they are obtained. The counts make sure that the draw has something to give, rare icons
        // included.
        if (k.getText.empty()) {
            ++drawable;
            rare += k.realityIconFlag ? 1 : 0;
        }
    }
    for (int i : {29, 30, 31})
        EXPECT_NE(t->icons[static_cast<size_t>(i)].getText.find("ランキング"), std::string::npos) << i;
    EXPECT_GT(drawable, 20) << "the draw has icons to give";
    EXPECT_GT(rare, 0) << "and rare ones among them";
}

TEST(IconTable, AMalformedTableIsRefusedNamingFileLineAndField) {
    test::Harness h;
    auto shipped = platform::Resources::LoadText(std::string(IconSetting::PATH) + ".tsv");
    ASSERT_TRUE(shipped.has_value());
    // Returns a copy of the table with one line swapped, counting lines from 1. It steps over
    // lineNo - 1 line breaks and replaces up to the next one, so the break itself stays and later
    // line numbers do not move. The line must exist.
    auto replaceLine = [&](int lineNo, const std::string& with) {
        std::string s = *shipped;
        size_t start = 0;
        for (int i = 1; i < lineNo; ++i) start = s.find('\n', start) + 1;
        size_t end = s.find('\n', start);
        return s.replace(start, end - start, with);
    };
    const std::pair<std::string, std::string> bad[] = {
        {replaceLine(2, "firstGetIconNumber\t0,99"), "Icons.tsv:2: firstGetIconNumber"},
        {replaceLine(3, "id\tname"), "Icons.tsv:3: expected the header"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tyes\tt\tpieceScoreUp\tFlower_Blue\t0.1\t-"),
         "Icons.tsv:5: field realityIconFlag"},
        {replaceLine(5, "2\tx\tArt/Icons/Icon_2\t-\tfalse\tt\tpieceScoreUp\tFlower_Blue\t0.1\t-"),
         "Icons.tsv:5: field id"},
        {replaceLine(5, "1\tx\t../../etc/passwd\t-\tfalse\tt\tpieceScoreUp\tFlower_Blue\t0.1\t-"),
         "Icons.tsv:5: field picture"},
        {replaceLine(5, "1\t\tArt/Icons/Icon_1\t-\tfalse\tt\tpieceScoreUp\tFlower_Blue\t0.1\t-"),
         "Icons.tsv:5: field iconName"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse"), "Icons.tsv:5: expected 10 fields"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse\tt\tscoreBoost\t-\t1\t-"),
         "Icons.tsv:5: field bonus"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse\tt\tpieceScoreUp\tFlower\t0.1\t-"),
         "Icons.tsv:5: field on: 'Flower' does not suit pieceScoreUp"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse\tt\tpieceScoreUp\tFlower_Blue\tten\t-"),
         "Icons.tsv:5: field amount: not a number"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse\tt\tpieceScoreUp\tFlower_Blue\t0.1\t2"),
         "Icons.tsv:5: field amount2: pieceScoreUp takes none"},
        {replaceLine(5, "1\tx\tArt/Icons/Icon_1\t-\tfalse\tt\theroineBase\trupina\t150\t-"),
         "Icons.tsv:5: field amount2: not a number"},
        {shipped->substr(0, shipped->rfind("\n53\t") + 1), "Icons.tsv:57: the table ends after 53 icons"},
    };
    for (const auto& [text, message] : bad) {
        std::string error;
        EXPECT_FALSE(IconSetting::Parse(text, "Icons.tsv", &error).has_value()) << message;
        // rfind with position 0 can match at the start alone, so this is a prefix test: file, line
        // and field must come first, and further detail may follow.
        EXPECT_EQ(error.rfind(message, 0), 0u) << message << " gave: " << error;
    }
}

TEST(IconPlays, AReplayedPlayScoresWhatEachIconMakesOfIt) {
    // Six slides up one column each; with seed 5 they make four chains of two: three plain (110
    // each) and, first, one with a shape link (120), 450 in all. Checked by hand from these: icon
    // 41 makes the first x 5 (600 + 330); icon 34 multiplies the clears, made after 0, 2, 4 and 6
    // cleared pieces, by 41, 40.2, 39.4 and 38.6 (4920 + 4422 + 4334 + 4246); icon 3 adds 10 % to
    // the one chain with a red Flower (121 for 110).
    test::TempDir dir;
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    const std::string replay = dir.path() + "/play.txt";
    {
        // The inner block closes the stream, and so writes the file out, before the game process
        // opens it.
        std::ofstream f(replay);
        for (int i = 0; i < 6; ++i) {
            // The slides start 40 frames apart at frames 140 to 340, and the last finger lifts at
            // 343, well inside the 500 frames of the run. The row wraps after five, so the sixth
            // slide starts in row 0 again.
            const int base = 140 + i * 40;
            const float x = PuzzleConst::ColumnX(i), y = RowY(i % 5);
            f << base << " down " << x << " " << y << "\n"
              << base + 1 << " move " << x << " " << y + 22 << "\n"
              << base + 2 << " move " << x << " " << y + 35 << "\n"
              << base + 3 << " up " << x << " " << y + 35 << "\n";
        }
    }
    // The plain play gives 450. Icon 41 turns it into 600 + 330 = 930, icon 34 into 4920 + 4422 +
    // 4334 + 4246 = 17922, and icon 3 adds 11 for 461.
    const std::pair<int, int> cases[] = {{0, 450}, {41, 930}, {34, 17922}, {3, 461}};
    for (const auto& [icon, score] : cases) {
        // Each icon gets its own output file and data directory, so a record saved by one run
        // cannot influence the next.
        const std::string out = dir.path() + "/out" + std::to_string(icon) + ".json";
        const std::string cmd =
            "'" + game + "' --headless --scene puzzle --seed 5 --frames 500 --data-dir '" + dir.path() +
            "/d" + std::to_string(icon) + "' --replay '" + replay + "' --dump-json '" + out + "' --icon " +
            std::to_string(icon) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "icon " << icon;
        auto text = platform::ReadWholeFile(out);
        ASSERT_TRUE(text.has_value()) << "icon " << icon;
        // With exceptions switched off, bad JSON yields a discarded value that the next line
        // reports as an ordinary test failure.
        const auto dump = nlohmann::json::parse(*text, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << "icon " << icon;
        EXPECT_EQ(dump.value("score", -1), score) << "icon " << icon;
        // Four chains of two are eight pieces. The same count for each icon shows that the chains
        // did not change, so the score differs through the bonus alone. A missing key gives -1 and
        // fails.
        EXPECT_EQ(dump.value("clearPiece", -1), 8) << "icon " << icon << ": the same chains";
    }
    // The table ends at id 53, so 54 is the first id outside it. The game must exit with a
    // non-zero status and not fall back to another icon.
    EXPECT_NE(std::system(("'" + game + "' --headless --icon 54 --frames 1 > /dev/null 2>&1").c_str()), 0)
        << "an icon outside the table is refused";
    EXPECT_NE(std::system(("'" + game + "' --headless --happening 0 --frames 1 > /dev/null 2>&1").c_str()), 0)
        << "a kind outside 1 to 17 is refused";
}

TEST(IconPlays, TheIconFlagEquipsForTheRunAndLeavesTheRecordsChoice) {
    // A whole play with --icon 41 on a record that has icon 3 equipped: the play is played with
    // 41, and the record saved at its end still has 3.
    test::TempDir dir;
    const std::string data = dir.path() + "/data";
    {
        // The data directory is set before Save, so the record lands where the game's --data-dir
        // will look. The block ends the harness before the game process starts on the same
        // directory.
        test::Harness h;
        platform::SetDataDirectory(data);
        SaveData::Instance().setIconId = 3;
        ASSERT_TRUE(SaveData::Instance().Save()) << "a record with icon 3";
    }
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    const std::string out = dir.path() + "/out.json";
    // At 60 frames a second a play of 60 seconds takes 3600 frames; 4300 leave room for what comes
    // before and after it, including the save at the end.
    const std::string cmd = "'" + game + "' --headless --scene puzzle --seed 5 --frames 4300 --data-dir '" +
                            data + "' --dump-json '" + out + "' --icon 41 > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto dump = platform::ReadWholeFile(out);
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(nlohmann::json::parse(*dump, nullptr, false).value("seconds", 0.0f), 60.0f) << "the play ran";
    const std::string decoded = dir.path() + "/record.json";
    // The record on disk is not plain JSON, so the game-save tool decodes it into a file that can
    // be parsed here.
    ASSERT_EQ(std::system(("'" + std::string(GAME_BINARY_DIR) + "/game-save' decode '" + data +
                           "/SaveData' > '" + decoded + "' 2>/dev/null")
                              .c_str()),
              0);
    // An absent file becomes an empty text, which parses to a discarded value and fails on the
    // next line without a crash.
    auto record = nlohmann::json::parse(platform::ReadWholeFile(decoded).value_or(""), nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    EXPECT_EQ(record.value("setIconId", -1), 3) << "the record keeps the icon its player chose";
}

}  // namespace
