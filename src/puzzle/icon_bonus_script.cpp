/*
 * Turns a row of the icon table into the numbers a play is scored with. The factor functions look
 * up the equipped icon on each call and give a plain 1 when its bonus is of another kind, so a
 * caller can multiply by them without asking which icon is worn. The functions ending in Of take
 * the icon's id instead and fall back to the game's ordinary value. PieceMatchFunction is the one
 * with a side effect: it also advances the daily missions.
 */
#include "puzzle/icon_bonus_script.h"

#include "missions/daily_control.h"
#include "puzzle/play_save.h"
#include "record/hearts.h"
#include "tables/heroines.h"
#include "tables/piece_kind.h"

namespace {
using K = IconBonusKind;

// The heroine icon's values, when `icon` is one and `heroine` is its heroine.
const IconBonus* HeroineBase(int icon, int heroine) {
    // Null means "use the ordinary value". The kind alone is not enough: the icon's heroine must
    // also be the one given.
    const IconBonus& b = IconBonusScript::BonusOf(icon);
    return b.kind == K::HeroineBase && b.on == HeroineId(heroine) ? &b : nullptr;
}
}  // namespace

const IconBonus& IconBonusScript::BonusOf(int id) {
    return IconSetting::Instance().BonusOf(id);
}

const IconBonus& IconBonusScript::Equipped() {
    return BonusOf(PlaySave::EquippedIcon());
}

std::optional<float> IconBonusScript::Amount(IconBonusKind kind) {
    const IconBonus& b = Equipped();
    if (b.kind != kind) return std::nullopt;
    return b.amount;
}

// Built once, on the first call. The mission id is used as an index without a check, so a piece
// kind's id must stay within 0 to 13; a slot that nothing fills stays empty.
const std::array<std::string, 14>& IconBonusScript::KindNames() {
    static const std::array<std::string, 14> names = [] {
        std::array<std::string, 14> n;
        for (const PieceKind& k : PieceKinds::ALL) n[static_cast<size_t>(k.missionId)] = k.JoinedName();
        n[DailyMissionId::WILDCARD] = "WildcardFree(Clone)";
        return n;
    }();
    return names;
}

int IconBonusScript::KindMissionId(const std::string& joined) {
    const auto& names = KindNames();
    for (size_t id = 1; id < names.size(); ++id)
        if (joined == names[id]) return static_cast<int>(id);
    return DailyMissionId::NONE;
}

// The missions are counted before the bonus is looked at, so call this once per clear: a second
// call would count the same pieces again. With amount 0.1 and four matching rows the factor is
// 1.4.
float IconBonusScript::PieceMatchFunction(const SelectList& pieceList) {
    for (const auto& row : pieceList) PlaySave::DailyProgress(KindMissionId(row[0] + row[1]), 1);
    const IconBonus& b = Equipped();
    int count = 0;
    if (b.kind == K::PieceScoreUp) {
        const PieceKind* kind = PieceKinds::Find(b.on);
        if (kind == nullptr) return 1.0f;
        const std::string joined = kind->JoinedName();
        for (const auto& row : pieceList)
            if (row[0] + row[1] == joined) ++count;
    } else if (b.kind == K::MotifScoreUp) {
        // A motif bonus compares the first half of the name alone, so the second half may be
        // anything.
        for (const auto& row : pieceList)
            if (row[0] == b.on) ++count;
    } else {
        return 1.0f;
    }
    return 1.0f + b.amount * static_cast<float>(count);
}

// The threshold itself does not count: with amount2 at 7, a combo of 7 gives 1 and one of 8 gives
// amount, which is the whole factor and not an addition to 1.
float IconBonusScript::ComboBorderFunction(int combo) {
    const IconBonus& b = Equipped();
    if (b.kind == K::LongChainScoreUp && static_cast<float>(combo) > b.amount2) return b.amount;
    return 1.0f;
}

// The early bonus shrinks with each cleared piece: for amount2 100 and amount 0.01, 40 pieces give
// 60 * 0.01 + 1 = 1.6. The test against amount2 keeps it from sinking below 1 afterwards.
float IconBonusScript::VanishBorderFunction(int vanishCount) {
    const IconBonus& b = Equipped();
    const float v = static_cast<float>(vanishCount);
    if (b.kind == K::EarlyClearsScoreUp && v < b.amount2) return (b.amount2 - v) * b.amount + 1.0f;
    if (b.kind == K::ClearedPiecesScoreUp) return v * b.amount + 1.0f;
    return 1.0f;
}

float IconBonusScript::TimeBonusFunction(float FillAmount) {
    const float f = FillAmount;
    const IconBonus& b = Equipped();
    switch (b.kind) {
        case K::ScoreWave:
            // The first sixth k of the play's remaining time that f lies below: odd sixths lower
            // the points, even ones raise them, so the play starts with the raise.
            for (int k = 1; k <= 6; ++k)
                if (f < static_cast<float>(k) / 6.0f) return k % 2 == 1 ? 1.0f - b.amount : 1.0f + b.amount;
            // Reached when f is 1 or more.
            return 1.0f;
        case K::LateScoreUp:
            // Grows with the square of the elapsed share: for amount 2, f = 1 gives 1, 0.5 gives
            // 1.5 and 0 gives 3.
            return (1.0f - f) * ((1.0f - f) * b.amount) + 1.0f;
        case K::EarlyScoreUp:
            return f * b.amount * f + 1.0f;
        case K::FirstHalfScoreUp:
            return f >= b.amount2 ? b.amount : 1.0f;
        default:
            return 1.0f;
    }
}

float IconBonusScript::VanishBlockerFunction(int vanishCount) {
    const IconBonus& b = Equipped();
    if (b.kind == K::BlockerCountScoreUp) return static_cast<float>(vanishCount) * b.amount + 1.0f;
    return 1.0f;
}

// Whole groups count: 7 links with amount2 3 and amount 0.1 give 2 * 0.1 + 1 = 1.2. Requiring
// amount2 of at least 1 keeps the divisor from being truncated to 0.
float IconBonusScript::FormBonusFunction(int changrCount) {
    const IconBonus& b = Equipped();
    if (b.kind == K::ShapeMultiplier && b.amount2 >= 1)
        return static_cast<float>(changrCount / static_cast<int>(b.amount2)) * b.amount + 1.0f;
    return 1.0f;
}

float IconBonusScript::TwentyBonusFunction(int count) {
    const IconBonus& b = Equipped();
    if (b.kind == K::TwentyComboScoreUp) return static_cast<float>(count) * b.amount + 1.0f;
    return 1.0f;
}

float IconBonusScript::TenBonusFunction(int count) {
    const IconBonus& b = Equipped();
    if (b.kind == K::TenComboScoreUp) return static_cast<float>(count) * b.amount + 1.0f;
    return 1.0f;
}

// The icon's value replaces the 100; it is not added to it.
float IconBonusScript::BaseScoreOf(int icon, int heroine) {
    const IconBonus& b = BonusOf(icon);
    if (b.kind == K::BaseScore) return b.amount;
    if (const IconBonus* h = HeroineBase(icon, heroine)) return h->amount;
    return 100.0f;
}

// Unlike the base score, the icon's value is added to the ordinary rate: 0.05 gives 0.15.
float IconBonusScript::BaseComboOf(int icon, int heroine) {
    const IconBonus& b = BonusOf(icon);
    if (b.kind == K::ComboRate) return 0.1f + b.amount;
    if (const IconBonus* h = HeroineBase(icon, heroine)) return 0.1f + h->amount2;
    return 0.1f;
}

float IconBonusScript::SumUpBoosterOf(int icon) {
    const IconBonus& b = BonusOf(icon);
    return b.kind == K::SumUpBooster ? b.amount : 100.0f;
}

float IconBonusScript::DoubleUpBoosterOf(int icon) {
    const IconBonus& b = BonusOf(icon);
    return b.kind == K::DoubleUpBooster ? b.amount : 0.1f;
}

int IconBonusScript::HeartRecoverySecondsOf(int icon) {
    const IconBonus& b = BonusOf(icon);
    return b.kind == K::HeartRecovery ? static_cast<int>(b.amount) : Hearts::RECOVERY_UNIT_SECONDS;
}

float IconBonusScript::SumScoreFactorOf(int icon) {
    return IconSetting::Instance().SumScoreFactorOf(icon);
}
