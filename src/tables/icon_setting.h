#pragma once
// The icon table (resources/Tables/Icons.tsv, format in resources/Tables/README.md): the icons
// every player owns from the start and one entry per icon id, 0 to 53.
#include <optional>
#include <string>
#include <vector>

#include "platform/resources.h"

/// What an icon does in a play (or around it): the table's `bonus` column. Where it applies and
/// what its numbers mean is in resources/Tables/README.md ("Icon bonuses").
enum class IconBonusKind {
    None,
    PieceScoreUp,
    MotifScoreUp,
    WildcardShapeLink,
    HeartGaugeUp,
    BlockerScore,
    ScoreWave,
    LongerPlay,
    HeartRecovery,
    StartTicketChance,
    GoodHappeningsOnly,
    SumUpBooster,
    DoubleUpBooster,
    PlusTimeBooster,
    PlusWildBooster,
    BombTimer,
    SumScoreFactor,
    BaseScore,
    ComboRate,
    ShortPlayScoreUp,
    HeroineBase,
    LongChainScoreUp,
    EarlyClearsScoreUp,
    LateScoreUp,
    EarlyScoreUp,
    BlockerCountScoreUp,
    ComboTime,
    FirstClearScoreUp,
    ShapeMultiplier,
    TwentyComboScoreUp,
    HighComboShapeLink,
    ClearedPiecesScoreUp,
    FirstHalfScoreUp,
    NoShapeLinkScoreUp,
    ShapeLinkCount,
    TenComboScoreUp,
    StartTicket,
};

/// An icon's bonus: its kind, what it applies to (a piece kind, a motif or a heroine; empty when
/// the kind needs none) and its one or two numbers (0 when the kind has none).
struct IconBonus {
    IconBonusKind kind = IconBonusKind::None;
    std::string on;
    float amount = 0;
    float amount2 = 0;
};

/// One icon: what the player sees of it and what it does.
struct IconKind {
    std::string iconName;
    platform::Sprite iconSprite;
    /// How the icon is obtained; empty for icons that the draw can give.
    std::string getText;
    /// A rare icon.
    bool realityIconFlag = false;
    std::string abilityText;
    IconBonus bonus;
};

struct IconSetting {
    /// Number of icons (ids 0 to 53).
    static constexpr int ICON_COUNT = 54;
    /// Resource path of the table (".tsv" is added).
    static constexpr const char* PATH = "Tables/Icons";

    std::vector<int> firstGetIconNumber;
    /// By id.
    std::vector<IconKind> icons;

    /// Reads a table from its text; `fileName` names it in errors. On failure returns nothing and
    /// puts "file:line: what" into `error`.
    static std::optional<IconSetting> Parse(const std::string& text, const std::string& fileName,
                                            std::string* error);
    /// Reads the table at a resource path (without extension).
    static std::optional<IconSetting> Load(const std::string& resourcePath, std::string* error);
    /// The game's table, read once; empty (no icons) with the reason in the log when it is
    /// missing or malformed.
    static const IconSetting& Instance();

    /// The bonus of icon `id`; no bonus for an id without an icon.
    const IconBonus& BonusOf(int id) const;
    /// How many times a play's score the heroine's cumulative score grows with icon `id` equipped.
    float SumScoreFactorOf(int id) const;
};
