#pragma once
// Score factors and values of the equipped icon. Each factor function returns 1 unless the
// equipped icon (the saved record's setIconId) is one that gives it a value.
#include <array>
#include <string>

#include "puzzle/puzzle_const.h"

using SelectList = std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS>;

class IconBonusScript {
  public:
    static constexpr float PIECE_MATCH_BONUS = 0.1f;
    static constexpr float ICONS_BOM_HEART_UP = 0.3f;
    static constexpr float ICONS_BLOCKER_SCORE_UP = 10000.0f;
    static constexpr float ICONS_NOTE_WAVE = 0.4f;
    static constexpr float ICONS_TIME_LIMIT_UP = 4.0f;
    static constexpr int ICONS_RECOVERY_UNIT_SECONDS = 300;
    static constexpr int ICONS_TICKET = 25;
    static constexpr float ICONS_ITEM_SCORE_UP = 125.0f;
    static constexpr float ICONS_ITEM_COMBO_UP = 0.15f;
    static constexpr float ICONS_ITEM_TIME_LIMIT_UP = 5.0f;
    static constexpr int ICONS_ITEM_WILD_UP = 3;
    static constexpr float ICONS_SUMSCORE_UP = 2.0f;
    static constexpr float ICONS_SCORE_UP = 100.0f;
    static constexpr float ICONS_COMBO_UP = 0.1f;
    static constexpr float ICONS_GOLD_SCORE_UP = 0.3f, ICONS_GOLD_TIME_DOWN = 20.0f;
    static constexpr float ICONS_SILVER_SCORE_UP = 0.2f, ICONS_SILVER_TIME_DOWN = 15.0f;
    static constexpr float ICONS_BRONZE_SCORE_UP = 0.1f, ICONS_BRONZE_TIME_DOWN = 10.0f;
    static constexpr float ICONS_RUPINA_SCORE_UP = 50.0f, ICONS_RUPINA_COMBO_UP = 0.05f;
    static constexpr float ICONS_RUPINA1_SCORE_UP = 1.2f;
    static constexpr float ICONS_RUPINA2_SCORE_UP = 0.4f;
    static constexpr float ICONS_RUPINA3_SCORE_UP = 0.4f;
    static constexpr float ICONS_RUPINA4_SCORE_UP = 0.4f;
    static constexpr float ICONS_RUPINA5_SCORE_UP = 0.1f;
    static constexpr float ICONS_RUPINA6_SCORE_UP = 0.05f;
    static constexpr float ICONS_NERIKA_SCORE_UP = 25.0f, ICONS_NERIKA_COMBO_UP = 0.075f;
    static constexpr float ICONS_NERIKA1_TIME_LIMIT_UP = 1.0f;
    static constexpr float ICONS_NERIKA2_SCORE_UP = 5.0f;
    static constexpr float ICONS_NERIKA3_SCORE_UP = 0.15f;
    static constexpr float ICONS_NERIKA4_SCORE_UP = 0.1f;
    static constexpr float ICONS_NERIKA6_SCORE_UP = 0.05f;
    static constexpr float ICONS_YUNON_SCORE_UP = 75.0f, ICONS_YUNON_COMBO_UP = 0.025f;
    static constexpr float ICONS_YUNON1_SCORE_UP = 0.002f;
    static constexpr float ICONS_YUNON2_SCORE_UP = 0.3f;
    static constexpr float ICONS_YUNON3_SCORE_UP = 0.5f;
    static constexpr float ICONS_YUNON5_SCORE_UP = 0.1f;
    static constexpr float ICONS_YUNON6_SCORE_UP = 0.05f;

    /// Joined names of the kinds counted by the daily missions 1 to 13, by id; ids 1 to 12 are
    /// also the kinds of icons 1 to 12.
    static const std::array<const char*, 14> KIND_NAMES;
    /// The mission id of a joined name ("FlowerBlue(Clone)" -> 1), or 0.
    static int KindMissionId(const std::string& joined);

    /// Icons 1 to 12, 38, 45, 52: the factor of the cleared kinds. Also counts the kind missions
    /// of every row (slot 0 included), whatever the icon.
    static float PieceMatchFunction(const SelectList& pieceList);
    /// Icon 33: 1.2 for a clear of more than 14 pieces.
    static float ComboBorderFunction(int combo);
    /// Icons 34 and 47, by the pieces cleared before this clear.
    static float VanishBorderFunction(int vanishCount);
    /// Icons 16, 35, 36 and 48, by the timer bar's fill.
    static float TimeBonusFunction(float FillAmount);
    /// Icon 37, by the blockers cleared in the play.
    static float VanishBlockerFunction(int vanishCount);
    /// Icon 42: the rise of the lasting shape multiplier for a clear of `changrCount` shape links.
    static float FormBonusFunction(int changrCount);
    /// Icon 43, by the clears with combo count 20 or more.
    static float TwentyBonusFunction(int count);
    /// Icon 51, by the clears with combo count exactly 10.
    static float TenBonusFunction(int count);

    /// The base score of a play before the heroine's own plus: 100, or the icon's value (27;
    /// 32, 39 and 46 while playing their heroine).
    static float BaseScoreOf(int icon, int heroine);
    /// The combo rate of a play before the heroine's own plus: 0.1 plus the icon's value.
    static float BaseComboOf(int icon, int heroine);
    /// What the sum-up booster adds to the base score (225 with icon 21) and the double-up
    /// booster to the combo rate (0.25 with icon 22).
    static float SumUpBoosterOf(int icon);
    static float DoubleUpBoosterOf(int icon);
    /// Seconds for a heart to recover (300 with icon 18).
    static int HeartRecoverySecondsOf(int icon);
    /// How many times the play's score the heroine's cumulative score grows (2 with icon 26).
    static int SumScoreFactorOf(int icon);
};
