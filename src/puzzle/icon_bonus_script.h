#pragma once
// Score factors of the equipped icon. Each function returns 1 unless the equipped icon is one that
// gives it a value.
// NOTE: the icons' own factors come with the icon feature; until then every function here gives
// the "no icon" result (1). PieceMatchFunction already counts the daily missions of the cleared
// kinds, which every clear needs whatever the icon.
#include <array>
#include <string>

#include "puzzle/puzzle_const.h"

using SelectList = std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS>;

class IconBonusScript {
  public:
    static constexpr float PIECE_MATCH_BONUS = 0.1f;
    static constexpr float ICONS_BOM_HEART_UP = 0.3f;
    static constexpr float ICONS_BLOCKER_SCORE_UP = 10000.0f;
    static constexpr float ICONS_TIME_LIMIT_UP = 4.0f;
    static constexpr int ICONS_TICKET = 25;
    static constexpr float ICONS_ITEM_TIME_LIMIT_UP = 5.0f;
    static constexpr int ICONS_ITEM_WILD_UP = 3;
    static constexpr float ICONS_GOLD_SCORE_UP = 0.3f, ICONS_GOLD_TIME_DOWN = 20.0f;
    static constexpr float ICONS_SILVER_SCORE_UP = 0.2f, ICONS_SILVER_TIME_DOWN = 15.0f;
    static constexpr float ICONS_BRONZE_SCORE_UP = 0.1f, ICONS_BRONZE_TIME_DOWN = 10.0f;
    static constexpr float ICONS_NERIKA1_TIME_LIMIT_UP = 1.0f;
    static constexpr float ICONS_NERIKA2_SCORE_UP = 5.0f;
    static constexpr float ICONS_YUNON3_SCORE_UP = 0.5f;

    /// Joined names of the kinds counted by the daily missions 1 to 13, by id.
    static const std::array<const char*, 14> KIND_NAMES;
    /// The mission id of a joined name ("FlowerBlue(Clone)" -> 1), or 0.
    static int KindMissionId(const std::string& joined);

    /// Counts the kind missions of every row (slot 0 included) and gives the kind factor.
    static float PieceMatchFunction(const SelectList& pieceList);
    static float ComboBorderFunction(int combo);
    static float VanishBorderFunction(int vanishCount);
    static float TimeBonusFunction(float FillAmount);
    static float VanishBlockerFunction(int vanishCount);
    static float FormBonusFunction(int changrCount);
    static float TwentyBonusFunction(int count);
    static float TenBonusFunction(int count);
};
