/*
 * Reads the happenings table and checks it against what the play fixes for each kind. Parse takes
 * the rows in order of kind, looks the effect's name up in kEffects, compares it with
 * kEffectOfKind and lets the effect's flags decide which amount columns must be filled and which
 * must hold "-". The first error ends the reading without a table. Load and Instance go through
 * TableFile, and Of finds a kind by its index.
 */
#include "tables/happenings.h"

#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/tsv.h"
#include "tables/table_file.h"

namespace {

using platform::tsv::ParseFloat;
using platform::tsv::ParseInt;

const char* const kHeader = "kind\teffect\tline\tseconds\tscore\tcombo\ticon1\ticon2\ttext";

// Ties an effect's name in the table to its value and to the columns it uses: `seconds` is column
// 3, `amounts` stands for columns 4 to 7, the score, the combo and both icons.
struct EffectName {
    const char* name;
    HappeningEffect effect;
    // Which amounts the effect takes.
    bool seconds, amounts;
};
// Names are matched exactly, case included. An effect absent from this list cannot be named by a
// row, and NameOf shows it as "?".
constexpr EffectName kEffects[] = {
    {"ColourChange", HappeningEffect::ColourChange, false, false},
    {"TwoBombs", HappeningEffect::TwoBombs, false, false},
    {"AddTime", HappeningEffect::AddTime, true, false},
    {"Timed", HappeningEffect::Timed, true, true},
    {"Tickets", HappeningEffect::Tickets, false, false},
    {"Wildcards", HappeningEffect::Wildcards, false, false},
    {"Scramble", HappeningEffect::Scramble, false, false},
    {"TwoBlockers", HappeningEffect::TwoBlockers, false, false},
    {"HidePatch", HappeningEffect::HidePatch, true, false},
    {"GreyPieces", HappeningEffect::GreyPieces, false, false},
};

// The effect of each kind (index 0 unused): fixed by the play, named by the table.
constexpr HappeningEffect kEffectOfKind[HappeningTable::KINDS + 1] = {
    HappeningEffect::ColourChange, HappeningEffect::ColourChange, HappeningEffect::ColourChange,
    HappeningEffect::ColourChange, HappeningEffect::TwoBombs,     HappeningEffect::AddTime,
    HappeningEffect::Timed,        HappeningEffect::Timed,        HappeningEffect::Tickets,
    HappeningEffect::Wildcards,    HappeningEffect::Timed,        HappeningEffect::Timed,
    HappeningEffect::Timed,        HappeningEffect::Timed,        HappeningEffect::Scramble,
    HappeningEffect::TwoBlockers,  HappeningEffect::HidePatch,    HappeningEffect::GreyPieces,
};

// The reverse of the lookup in Parse, needed to say in an error which effect a kind should have
// had.
const char* NameOf(HappeningEffect e) {
    for (const EffectName& n : kEffects)
        if (n.effect == e) return n.name;
    return "?";
}

}  // namespace

std::optional<HappeningTable> HappeningTable::Parse(const std::string& text, const std::string& fileName,
                                                    std::string* error) {
    int lineNo = 0;
    auto fail = [&](const std::string& what) -> std::optional<HappeningTable> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    HappeningTable table;
    // Index 0 holds an unused entry so that kinds[k] is kind k. The counts further down allow for
    // it.
    table.kinds.resize(1);
    std::istringstream in(text);
    std::string line;
    bool headerSeen = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(
                    "the header must be exactly: kind, effect, line, seconds, score, combo, icon1, "
                    "icon2, text (tab-separated)");
            headerSeen = true;
            continue;
        }
        const std::vector<std::string> f = platform::tsv::SplitTabs(line);
        if (f.size() != 9) return fail("9 fields expected, found " + std::to_string(f.size()));
        HappeningKind k;
        if (!ParseInt(f[0], k.kind)) return fail("field kind: not a whole number: '" + f[0] + "'");
        // Because of the entry at index 0, the size is the next kind itself: 1 at the first row, 4
        // after three rows.
        const int expected = static_cast<int>(table.kinds.size());
        // Together with the next test this holds k.kind within 1 to KINDS, which the index into
        // kEffectOfKind below depends on.
        if (expected > KINDS) return fail("field kind: more than the kinds 1 to 17");
        if (k.kind != expected)
            return fail("field kind: " + f[0] + " where kind " + std::to_string(expected) + " comes");
        const EffectName* effect = nullptr;
        for (const EffectName& e : kEffects)
            if (f[1] == e.name) effect = &e;
        if (effect == nullptr) return fail("field effect: not an effect: '" + f[1] + "'");
        // The table cannot reassign an effect. Kind 5 is AddTime, so a row "5" with "Timed" is
        // refused although Timed is a valid name.
        if (effect->effect != kEffectOfKind[k.kind])
            return fail("field effect: kind " + f[0] + " is " + NameOf(kEffectOfKind[k.kind]) + ", not " +
                        f[1]);
        k.effect = effect->effect;
        if (f[2] != "good" && f[2] != "bad")
            return fail("field line: 'good' or 'bad' expected, found '" + f[2] + "'");
        k.goodNews = f[2] == "good";
        // The amounts: given where the effect takes them, "-" elsewhere.
        auto none = [&](size_t i) { return f[i] == "-"; };
        // A value the effect would not use is an error, so a number in the wrong column does not
        // go unnoticed.
        if (!effect->seconds && !none(3)) return fail("field seconds: " + f[1] + " takes none ('-')");
        // The lower bound is exclusive and the upper one inclusive: 0 is refused, 60 is accepted.
        if (effect->seconds && (!ParseFloat(f[3], k.seconds) || k.seconds <= 0 || k.seconds > 60))
            return fail("field seconds: a number of seconds above 0, at most 60 expected: '" + f[3] + "'");
        if (!effect->amounts) {
            // All four columns must be "-" here; the first that is not gets named in the error.
            for (size_t i = 4; i <= 7; ++i)
                if (!none(i))
                    return fail("field " +
                                std::string(i == 4   ? "score"
                                            : i == 5 ? "combo"
                                            : i == 6 ? "icon1"
                                                     : "icon2") +
                                ": " + f[1] + " takes none ('-')");
        } else {
            // Timed is the only effect that reaches this branch. Negative changes are allowed,
            // down to -1000 for the score and -1 for the combo.
            if (!ParseInt(f[4], k.scoreUp) || k.scoreUp < -1000 || k.scoreUp > 1000)
                return fail("field score: a whole change of -1000 to 1000 expected: '" + f[4] + "'");
            if (!ParseFloat(f[5], k.comboUp) || k.comboUp < -1 || k.comboUp > 1)
                return fail("field combo: a change of the combo rate of -1 to 1 expected: '" + f[5] + "'");
            // One of the two may be zero, but not both: score 100 with combo 0 passes.
            if (k.scoreUp == 0 && k.comboUp == 0)
                return fail("fields score and combo: a timed happening changes one");
            for (size_t i : {size_t{6}, size_t{7}}) {
                int& icon = i == 6 ? k.icon1 : k.icon2;
                // With "-" the icon keeps the value it has by default in HappeningKind. The two
                // icons are independent, so either can be given alone.
                if (none(i)) continue;
                if (!ParseInt(f[i], icon) || icon < 0 || icon >= STATUS_ICONS)
                    return fail("field " + std::string(i == 6 ? "icon1" : "icon2") +
                                ": a status icon 0 to 6 or '-' expected: '" + f[i] + "'");
            }
        }
        if (f[8].empty()) return fail("field text: empty");
        k.text = f[8];
        table.kinds.push_back(std::move(k));
    }
    // Reached with no header when the text is empty or holds only blank lines and "#" lines.
    if (!headerSeen) return fail("no header");
    // The unused entry makes the full size KINDS + 1, that is 18; the message takes it off again
    // to count real kinds.
    if (static_cast<int>(table.kinds.size()) != KINDS + 1)
        return fail("the kinds 1 to 17 are expected, the table ends after " +
                    std::to_string(table.kinds.size() - 1) + " of them");
    return table;
}

std::optional<HappeningTable> HappeningTable::Load(const std::string& resourcePath, std::string* error) {
    return TableFile::Load<HappeningTable>(resourcePath, error);
}

const HappeningTable& HappeningTable::Instance() {
    return TableFile::Shared<HappeningTable>("HappeningTable",
                                             [](std::string* error) { return Load(PATH, error); });
}

// Kind 0 gives null although its entry exists, and so does any kind of an empty table, so callers
// must test the result. The pointer leads into this table's vector and is valid only as long as
// that is.
const HappeningKind* HappeningTable::Of(int kind) const {
    return kind >= 1 && static_cast<size_t>(kind) < kinds.size() ? &kinds[static_cast<size_t>(kind)]
                                                                 : nullptr;
}
