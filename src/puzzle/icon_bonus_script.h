#pragma once
// What the equipped icon does: its bonus comes from the icon table (resources/Tables/Icons.tsv,
// columns bonus, on, amount, amount2), so the table is the one place that says which icon does
// what; a new icon is a new row. Each factor function returns 1 unless the equipped icon's bonus
// is of its kind.
#include <array>
#include <optional>
#include <string>

#include "puzzle/puzzle_const.h"
#include "tables/icon_setting.h"

using SelectList = std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS>;

class IconBonusScript {
  public:
    /// The bonus of icon `id` (kind None for 0 and for an id that the table lacks).
    static const IconBonus& BonusOf(int id);
    /// The bonus of the equipped icon.
    static const IconBonus& Equipped();
    /// Whether the equipped icon's bonus is of this kind.
    static bool Has(IconBonusKind kind) { return Equipped().kind == kind; }
    /// The equipped icon's first number when its bonus is of this kind.
    static std::optional<float> Amount(IconBonusKind kind);

    /// Joined names of the kinds counted by the daily missions 1 to 13, by id ("" for 0).
    static const std::array<std::string, 14>& KindNames();
    /// The mission id of a joined name ("FlowerBlue(Clone)" -> 1), or 0.
    static int KindMissionId(const std::string& joined);

    /// Piece and motif bonuses: the factor of the cleared kinds. Also counts the kind missions of
    /// every row (slot 0 included), whatever the icon.
    static float PieceMatchFunction(const SelectList& pieceList);
    /// A clear of more pieces than the bonus's threshold.
    static float ComboBorderFunction(int combo);
    /// By the pieces cleared before this clear.
    static float VanishBorderFunction(int vanishCount);
    /// By the timer bar's fill.
    static float TimeBonusFunction(float FillAmount);
    /// By the blockers cleared in the play.
    static float VanishBlockerFunction(int vanishCount);
    /// The rise of the lasting shape multiplier for a clear of `changrCount` shape links.
    static float FormBonusFunction(int changrCount);
    /// By the clears with combo count 20 or more.
    static float TwentyBonusFunction(int count);
    /// By the clears with combo count exactly 10.
    static float TenBonusFunction(int count);

    /// The base score of a play before the heroine's own plus: 100, or the icon's value.
    static float BaseScoreOf(int icon, int heroine);
    /// The combo rate of a play before the heroine's own plus: 0.1 plus the icon's value.
    static float BaseComboOf(int icon, int heroine);
    /// What the sum-up booster adds to the base score and the double-up booster to the combo rate.
    static float SumUpBoosterOf(int icon);
    static float DoubleUpBoosterOf(int icon);
    /// Seconds for a heart to recover.
    static int HeartRecoverySecondsOf(int icon);
    /// How many times the play's score the heroine's cumulative score grows.
    static float SumScoreFactorOf(int icon);
};
