/*
 * Turns icon numbers into score factors and base values. The functions that return a factor look
 * up the equipped icon themselves and give 1.0 when it is not theirs; no icon number serves two of
 * them, so at most one factor differs from 1.0 at a time. The functions ending in "Of" take the
 * icon as an argument and depend on nothing else but the heroine. PieceMatchFunction is the only
 * one with a side effect, as it also reports each piece to DailyControl.
 */
#include "puzzle/icon_bonus_script.h"

#include "puzzle/play_record.h"
#include "shell/daily_control.h"

// The position is both the mission id and, for 1 to 12, the icon number that favours that piece,
// so the order must not change. The wildcard at 13 has a mission id but no icon.
const std::array<const char*, 14> IconBonusScript::KIND_NAMES = {
    "",
    "FlowerBlue(Clone)",
    "FlowerGreen(Clone)",
    "FlowerRed(Clone)",
    "HeartBlue(Clone)",
    "HeartGreen(Clone)",
    "HeartRed(Clone)",
    "RibbonBlue(Clone)",
    "RibbonGreen(Clone)",
    "RibbonRed(Clone)",
    "PencilBlue(Clone)",
    "PencilGreen(Clone)",
    "PencilRed(Clone)",
    "WildcardFree(Clone)",
};

// Gives 0 for a name not in the table, such as the greyed "FlowerGray(Clone)".
int IconBonusScript::KindMissionId(const std::string& joined) {
    for (int id = 1; id < static_cast<int>(KIND_NAMES.size()); ++id)
        if (joined == KIND_NAMES[static_cast<size_t>(id)]) return id;
    return 0;
}

float IconBonusScript::PieceMatchFunction(const SelectList& pieceList) {
    // The two halves of a row join into a full name: "Flower" and "Blue(Clone)" give id 1.
    for (const auto& row : pieceList) DailyControl::SetValue(KindMissionId(row[0] + row[1]), 1);
    const int icon = PlayRecord::EquippedIcon();
    if (icon >= 1 && icon <= 12) {
        int b = 0;
        for (const auto& row : pieceList)
            if (row[0] + row[1] == KIND_NAMES[static_cast<size_t>(icon)]) ++b;
        return 1.0f + PIECE_MATCH_BONUS * static_cast<float>(b);
    }
    // These icons look only at the first half of the name, so every colour of the motif counts.
    const char* motif = icon == 38 ? "Ribbon" : icon == 45 ? "Flower" : icon == 52 ? "Pencil" : nullptr;
    if (motif == nullptr) return 1.0f;
    const float step = icon == 38   ? ICONS_RUPINA6_SCORE_UP
                       : icon == 45 ? ICONS_NERIKA6_SCORE_UP
                                    : ICONS_YUNON6_SCORE_UP;
    int b = 0;
    for (const auto& row : pieceList)
        if (row[0] == motif) ++b;
    return 1.0f + step * static_cast<float>(b);
}

float IconBonusScript::ComboBorderFunction(int combo) {
    // A combo of 14 still gives 1.0; the bonus begins at 15.
    if (PlayRecord::EquippedIcon() == 33 && combo > 14) return ICONS_RUPINA1_SCORE_UP;
    return 1.0f;
}

float IconBonusScript::VanishBorderFunction(int vanishCount) {
    const int icon = PlayRecord::EquippedIcon();
    // Shrinks as pieces vanish: 100 steps at a count of 0, one step at 99, nothing from 100 on.
    if (icon == 34 && vanishCount <= 99)
        return static_cast<float>(100 - vanishCount) * ICONS_RUPINA2_SCORE_UP + 1.0f;
    if (icon == 47) return static_cast<float>(vanishCount) * ICONS_YUNON1_SCORE_UP + 1.0f;
    return 1.0f;
}

float IconBonusScript::TimeBonusFunction(float FillAmount) {
    const float f = FillAmount;
    switch (PlayRecord::EquippedIcon()) {
        // At f = 0.75 the first sixth above it is k = 5 (0.83), which is odd, so points are
        // lowered; at 0.9 it is k = 6 and they are raised. Exactly 1 is below none and gives 1.0.
        case 16:
            // The first sixth k of the play's remaining time that f lies below: odd sixths lower
            // the points, even ones raise them, so the play starts with the raise.
            for (int k = 1; k <= 6; ++k)
                if (f < static_cast<float>(k) / 6.0f)
                    return k % 2 == 1 ? 1.0f - ICONS_NOTE_WAVE : 1.0f + ICONS_NOTE_WAVE;
            return 1.0f;
        case 35:
            // Squared, so the gain comes late: a quarter of the constant at f = 0.5, all of it at
            // 0. Icon 36 mirrors this, with its full gain at f = 1.
            return (1.0f - f) * ((1.0f - f) * ICONS_RUPINA3_SCORE_UP) + 1.0f;
        case 36:
            return f * ICONS_RUPINA4_SCORE_UP * f + 1.0f;
        case 48:
            return f >= 0.5f ? 1.0f + ICONS_YUNON2_SCORE_UP : 1.0f;
        default:
            return 1.0f;
    }
}

float IconBonusScript::VanishBlockerFunction(int vanishCount) {
    if (PlayRecord::EquippedIcon() == 37)
        return static_cast<float>(vanishCount) * ICONS_RUPINA5_SCORE_UP + 1.0f;
    return 1.0f;
}

float IconBonusScript::FormBonusFunction(int changrCount) {
    // Whole-number division: only full fives count, so 14 gives two steps.
    if (PlayRecord::EquippedIcon() == 42)
        return static_cast<float>(changrCount / 5) * ICONS_NERIKA3_SCORE_UP + 1.0f;
    return 1.0f;
}

float IconBonusScript::TwentyBonusFunction(int count) {
    if (PlayRecord::EquippedIcon() == 43) return static_cast<float>(count) * ICONS_NERIKA4_SCORE_UP + 1.0f;
    return 1.0f;
}

float IconBonusScript::TenBonusFunction(int count) {
    if (PlayRecord::EquippedIcon() == 51) return static_cast<float>(count) * ICONS_YUNON5_SCORE_UP + 1.0f;
    return 1.0f;
}

// Icons 32, 39 and 46 each work for one heroine only; with another the base stays at 100.
// BaseComboOf pairs them in the same way.
float IconBonusScript::BaseScoreOf(int icon, int heroine) {
    if (icon == 27) return 100.0f + ICONS_SCORE_UP;
    if (icon == 32 && heroine == 1) return 100.0f + ICONS_RUPINA_SCORE_UP;
    if (icon == 39 && heroine == 2) return 100.0f + ICONS_NERIKA_SCORE_UP;
    if (icon == 46 && heroine == 3) return 100.0f + ICONS_YUNON_SCORE_UP;
    return 100.0f;
}

float IconBonusScript::BaseComboOf(int icon, int heroine) {
    if (icon == 28) return 0.1f + ICONS_COMBO_UP;
    if (icon == 32 && heroine == 1) return 0.1f + ICONS_RUPINA_COMBO_UP;
    if (icon == 39 && heroine == 2) return 0.1f + ICONS_NERIKA_COMBO_UP;
    if (icon == 46 && heroine == 3) return 0.1f + ICONS_YUNON_COMBO_UP;
    return 0.1f;
}

float IconBonusScript::SumUpBoosterOf(int icon) {
    return icon == 21 ? 100.0f + ICONS_ITEM_SCORE_UP : 100.0f;
}

float IconBonusScript::DoubleUpBoosterOf(int icon) {
    return icon == 22 ? 0.1f + ICONS_ITEM_COMBO_UP : 0.1f;
}

int IconBonusScript::HeartRecoverySecondsOf(int icon) {
    return icon == 18 ? ICONS_RECOVERY_UNIT_SECONDS : 360;
}

// The cast drops any fraction of the constant, so the factor is always whole.
int IconBonusScript::SumScoreFactorOf(int icon) {
    return icon == 26 ? static_cast<int>(ICONS_SUMSCORE_UP) : 1;
}
