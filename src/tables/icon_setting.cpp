/*
 * Reads the icon table from tab-separated text and answers what bonus an icon gives. The text must
 * hold the row of first icons, then the header, then one row per id in rising order; Parse stops
 * at the first line that breaks this. One table of bonus kinds decides how the last columns of
 * each row are checked, and a bonus on a heroine is checked against the shared heroine table.
 * Instance keeps the game's copy through TableFile, and the lookups at the end fall back to a
 * neutral answer for an id without an icon.
 */
#include "tables/icon_setting.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/tsv.h"
#include "tables/heroines.h"
#include "tables/piece_kind.h"
#include "tables/table_file.h"

namespace {

using platform::tsv::ParseInt;
using platform::tsv::SplitTabs;

// Compared with the file's header as one string, so column names, their order and the tabs must
// all match. Parse reads the fields by position and relies on that order.
const char* const kHeader =
    "id\ticonName\tpicture\tgetText\trealityIconFlag\tabilityText\tbonus\ton\tamount\tamount2";
constexpr size_t kFields = 10;

// What each bonus kind is called in the table, what its `on` names and which numbers it needs.
enum class On { Nothing, PieceKind, Motif, Heroine };
// One row of the rules for the columns bonus, on, amount and amount2. A new bonus kind needs an
// entry in kBonuses, or Parse refuses its name.
struct BonusColumns {
    IconBonusKind kind;
    const char* name;
    On on;
    int numbers;  // 0, 1 (amount) or 2 (amount and amount2)
};
using K = IconBonusKind;
// Example: shortPlayScoreUp takes "-" in `on` and a number in both amount columns, while bombTimer
// takes "-" in all three.
constexpr BonusColumns kBonuses[] = {
    {K::None, "none", On::Nothing, 0},
    {K::PieceScoreUp, "pieceScoreUp", On::PieceKind, 1},
    {K::MotifScoreUp, "motifScoreUp", On::Motif, 1},
    {K::WildcardShapeLink, "wildcardShapeLink", On::Nothing, 1},
    {K::HeartGaugeUp, "heartGaugeUp", On::Nothing, 1},
    {K::BlockerScore, "blockerScore", On::Nothing, 1},
    {K::ScoreWave, "scoreWave", On::Nothing, 1},
    {K::LongerPlay, "longerPlay", On::Nothing, 1},
    {K::HeartRecovery, "heartRecovery", On::Nothing, 1},
    {K::StartTicketChance, "startTicketChance", On::Nothing, 1},
    {K::GoodHappeningsOnly, "goodHappeningsOnly", On::Nothing, 0},
    {K::SumUpBooster, "sumUpBooster", On::Nothing, 1},
    {K::DoubleUpBooster, "doubleUpBooster", On::Nothing, 1},
    {K::PlusTimeBooster, "plusTimeBooster", On::Nothing, 1},
    {K::PlusWildBooster, "plusWildBooster", On::Nothing, 1},
    {K::BombTimer, "bombTimer", On::Nothing, 0},
    {K::SumScoreFactor, "sumScoreFactor", On::Nothing, 1},
    {K::BaseScore, "baseScore", On::Nothing, 1},
    {K::ComboRate, "comboRate", On::Nothing, 1},
    {K::ShortPlayScoreUp, "shortPlayScoreUp", On::Nothing, 2},
    {K::HeroineBase, "heroineBase", On::Heroine, 2},
    {K::LongChainScoreUp, "longChainScoreUp", On::Nothing, 2},
    {K::EarlyClearsScoreUp, "earlyClearsScoreUp", On::Nothing, 2},
    {K::LateScoreUp, "lateScoreUp", On::Nothing, 1},
    {K::EarlyScoreUp, "earlyScoreUp", On::Nothing, 1},
    {K::BlockerCountScoreUp, "blockerCountScoreUp", On::Nothing, 1},
    {K::ComboTime, "comboTime", On::Nothing, 2},
    {K::FirstClearScoreUp, "firstClearScoreUp", On::Nothing, 1},
    {K::ShapeMultiplier, "shapeMultiplier", On::Nothing, 2},
    {K::TwentyComboScoreUp, "twentyComboScoreUp", On::Nothing, 1},
    {K::HighComboShapeLink, "highComboShapeLink", On::Nothing, 2},
    {K::ClearedPiecesScoreUp, "clearedPiecesScoreUp", On::Nothing, 1},
    {K::FirstHalfScoreUp, "firstHalfScoreUp", On::Nothing, 2},
    {K::NoShapeLinkScoreUp, "noShapeLinkScoreUp", On::Nothing, 1},
    {K::ShapeLinkCount, "shapeLinkCount", On::Nothing, 1},
    {K::TenComboScoreUp, "tenComboScoreUp", On::Nothing, 1},
    {K::StartTicket, "startTicket", On::Nothing, 1},
};

// Tells whether `v` may stand in the `on` column for a bonus of this sort. A kind that applies to
// nothing in particular must say "-", so a value left there by mistake is reported and not
// ignored.
bool ValidOn(On on, const std::string& v) {
    switch (on) {
        case On::Nothing:
            return v == "-";
        case On::PieceKind:
            return PieceKinds::Find(v) != nullptr;
        case On::Motif:
            for (const char* m : PieceKinds::MOTIFS)
                if (v == m) return true;
            return false;
        case On::Heroine:
            // Needs the heroine table: if that could not be read it is empty, and each row with a
            // heroine bonus is refused.
            return HeroineTable::Shipped().FindById(v) != nullptr;
    }
    return false;
}

// Accepts a field only if the whole of it is one finite number. from_chars does not depend on the
// locale, so the decimal sign is a point everywhere.
bool ParseNumber(const std::string& s, float& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    // "1.5x" stops at the x and fails on p == end; "1e99" overflows a float and fails on ec; "inf"
    // is parsed but fails the last test. `out` may already be written when this returns false.
    return ec == std::errc() && p == end && std::isfinite(out);
}

}  // namespace

std::optional<IconSetting> IconSetting::Parse(const std::string& text, const std::string& fileName,
                                              std::string* error) {
    IconSetting out;
    bool haveFirst = false, haveHeader = false;
    int lineNo = 0;
    std::istringstream in(text);
    std::string line;
    // Captures lineNo by reference, so the message names the line being read at the time of the
    // call.
    auto fail = [&](const std::string& what) -> std::optional<IconSetting> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = SplitTabs(line);
        // The first line that is neither empty nor a comment must be the row of first icons; the
        // header is looked for only after it.
        if (!haveFirst) {
            if (f.size() != 2 || f[0] != "firstGetIconNumber")
                return fail("expected \"firstGetIconNumber<TAB>ids\" before the header");
            std::istringstream ids(f[1]);
            std::string id;
            // The ids are separated by commas without spaces: "0,1,2" gives three entries, kept in
            // the order written.
            while (std::getline(ids, id, ',')) {
                int v = 0;
                if (!ParseInt(id, v) || v < 0 || v >= ICON_COUNT)
                    return fail("firstGetIconNumber: not an icon id from 0 to 53: '" + id + "'");
                out.firstGetIconNumber.push_back(v);
            }
            haveFirst = true;
            continue;
        }
        if (!haveHeader) {
            if (line != kHeader) return fail(std::string("expected the header \"") + kHeader + "\"");
            haveHeader = true;
            continue;
        }
        if (f.size() != kFields)
            return fail("expected " + std::to_string(kFields) + " fields separated by tabs, found " +
                        std::to_string(f.size()));
        int id = 0;
        if (!ParseInt(f[0], id)) return fail("field id: not a whole number: '" + f[0] + "'");
        // The id must equal the number of icons stored so far, which is what lets icons[id] be the
        // icon with that id. After ten rows (0 to 9) only 10 is accepted, so repeats and gaps fail
        // alike.
        if (id != static_cast<int>(out.icons.size()))
            return fail("field id: " + f[0] + " where id " + std::to_string(out.icons.size()) +
                        " comes next (ids run from 0 without gaps)");
        // Reached with 54 only when all 54 icons are stored, since the check above has already
        // tied the id to the count.
        if (id >= ICON_COUNT) return fail("field id: " + f[0] + " is beyond the last icon (53)");
        IconKind k;
        k.iconName = f[1];
        if (k.iconName.empty()) return fail("field iconName: empty");
        // Keeps the pictures inside the icon folder: the path must begin with it and may not
        // contain "..".
        if (f[2].rfind("Art/Icons/", 0) != 0 || f[2].find("..") != std::string::npos)
            return fail("field picture: expected a picture under Art/Icons/: '" + f[2] + "'");
        k.iconSprite = platform::Resources::LoadSprite(f[2]);
        // "-" is the file's way to write a deliberate blank and is stored as an empty string; a
        // field that is really empty counts as a mistake.
        k.getText = f[3] == "-" ? "" : f[3];
        if (f[3].empty()) return fail("field getText: empty (write - for an icon that the draw gives)");
        if (f[4] == "true")
            k.realityIconFlag = true;
        else if (f[4] != "false")
            return fail("field realityIconFlag: expected true or false: '" + f[4] + "'");
        k.abilityText = f[5];
        if (k.abilityText.empty()) return fail("field abilityText: empty");
        // Stays null when no name matches. The names in kBonuses differ from each other, so at
        // most one entry can be found.
        const BonusColumns* columns = nullptr;
        for (const BonusColumns& b : kBonuses)
            if (f[6] == b.name) columns = &b;
        if (columns == nullptr) return fail("field bonus: not a bonus kind: '" + f[6] + "'");
        k.bonus.kind = columns->kind;
        if (!ValidOn(columns->on, f[7]))
            return fail("field on: '" + f[7] + "' does not suit " + columns->name +
                        (columns->on == On::Nothing     ? " (write -)"
                         : columns->on == On::PieceKind ? " (a piece kind such as Flower_Blue)"
                         : columns->on == On::Motif     ? " (Flower, Heart, Ribbon or Pencil)"
                                                        : " (rupina, nerika or yunon)"));
        k.bonus.on = f[7] == "-" ? "" : f[7];
        // Pairs each number column with the member it fills, so one loop can check both.
        const std::string* numbers[2] = {&f[8], &f[9]};
        float* into[2] = {&k.bonus.amount, &k.bonus.amount2};
        for (int n = 0; n < 2; ++n) {
            const char* field = n == 0 ? "amount" : "amount2";
            // The kind's count decides which columns must be filled. With a count of 1, amount is
            // parsed and amount2 must be "-"; with 0 both must be "-" and the members keep their
            // 0.
            if (n >= columns->numbers) {
                if (*numbers[n] != "-")
                    return fail(std::string("field ") + field + ": " + columns->name +
                                " takes none (write -)");
            } else if (!ParseNumber(*numbers[n], *into[n])) {
                return fail(std::string("field ") + field + ": not a number: '" + *numbers[n] + "'");
            }
        }
        out.icons.push_back(std::move(k));
    }
    // The errors below concern the end of the table, so they name the line after the last one
    // read: 61 for a file of 60 lines.
    ++lineNo;
    if (!haveHeader) return fail("no header");
    // Too many icons cannot get this far, so only a table that is too short fails here.
    if (out.icons.size() != static_cast<size_t>(ICON_COUNT))
        return fail("the table ends after " + std::to_string(out.icons.size()) +
                    " icons; 54 (ids 0 to 53) are needed");
    return out;
}

std::optional<IconSetting> IconSetting::Load(const std::string& resourcePath, std::string* error) {
    return TableFile::Load<IconSetting>(resourcePath, error);
}

const IconSetting& IconSetting::Instance() {
    // Load reports its failure through the `error` that TableFile hands in.
    return TableFile::Shared<IconSetting>("IconSetting",
                                          [](std::string* error) { return Load(PATH, error); });
}

const IconBonus& IconSetting::BonusOf(int id) const {
    // Static because the method returns a reference: the answer for an id without an icon has to
    // outlive the call.
    static const IconBonus none;
    // The sign is tested before the cast, as a negative id would turn into a huge index. With an
    // empty table each id gets the empty bonus.
    return id >= 0 && static_cast<size_t>(id) < icons.size() ? icons[static_cast<size_t>(id)].bonus : none;
}

float IconSetting::SumScoreFactorOf(int id) const {
    const IconBonus& b = BonusOf(id);
    // 1 leaves a score unchanged when multiplied. An icon with sumScoreFactor and amount 1.5 gives
    // 1.5; an icon with any other kind gives 1, whatever its amount is.
    return b.kind == IconBonusKind::SumScoreFactor ? b.amount : 1.0f;
}
