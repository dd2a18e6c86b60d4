#pragma once
// The happening table (resources/Tables/Happenings.tsv, format in resources/Tables/README.md): the
// seventeen kinds of happening, each with its effect, the line the heroine speaks, the amounts of
// its effect and its text.
#include <optional>
#include <string>
#include <vector>

/// What a happening does; each kind has one fixed effect (the play carries it out).
enum class HappeningEffect {
    ColourChange,  // pieces of one colour become another (kinds 1 to 3)
    TwoBombs,      // two bombs join the board
    AddTime,       // the play gets `seconds` more
    Timed,         // for `seconds`, the score per link and the combo rate change, with status icons
    Tickets,       // tickets found for the end of the play
    Wildcards,     // some pieces become wildcards
    Scramble,      // the pieces are thrown about
    TwoBlockers,   // two blockers join the board
    HidePatch,     // a patch hides part of the board for `seconds`
    GreyPieces,    // some pieces turn grey
};

struct HappeningKind {
    int kind = 0;
    HappeningEffect effect = HappeningEffect::ColourChange;
    /// Whether the heroine takes it as good news.
    bool goodNews = false;
    /// AddTime, Timed, HidePatch: how long (or how much longer the play is); 0 for the others.
    float seconds = 0;
    /// Timed: the change of the score per link and of the combo rate.
    int scoreUp = 0;
    float comboUp = 0;
    /// Timed: the status icons shown while it lasts (indexes of the play's icons), -1 for none.
    int icon1 = -1;
    int icon2 = -1;
    std::string text;
};

struct HappeningTable {
    /// Number of kinds (1 to 17).
    static constexpr int KINDS = 17;
    /// The status icons a timed happening can show: indexes 0 to this - 1.
    static constexpr int STATUS_ICONS = 7;
    /// Resource path of the table (".tsv" is added).
    static constexpr const char* PATH = "Tables/Happenings";

    /// By kind, 1 to 17 (index 0 unused).
    std::vector<HappeningKind> kinds;

    /// Reads a table from its text; `fileName` names it in errors. On failure returns nothing and
    /// puts "file:line: what" into `error`.
    static std::optional<HappeningTable> Parse(const std::string& text, const std::string& fileName,
                                               std::string* error);
    /// Reads the table at a resource path (without extension).
    static std::optional<HappeningTable> Load(const std::string& resourcePath, std::string* error);
    /// The game's table, read once; empty (every kind without text or effect amounts) with the
    /// reason in the log when it is missing or malformed.
    static const HappeningTable& Instance();

    /// Kind 1 to 17; null for another number or when the table is empty.
    const HappeningKind* Of(int kind) const;
};
