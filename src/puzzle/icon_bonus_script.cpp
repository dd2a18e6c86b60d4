#include "puzzle/icon_bonus_script.h"

#include "shell/daily_control.h"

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

int IconBonusScript::KindMissionId(const std::string& joined) {
    for (int id = 1; id < static_cast<int>(KIND_NAMES.size()); ++id)
        if (joined == KIND_NAMES[static_cast<size_t>(id)]) return id;
    return 0;
}

float IconBonusScript::PieceMatchFunction(const SelectList& pieceList) {
    for (const auto& row : pieceList) DailyControl::SetValue(KindMissionId(row[0] + row[1]), 1);
    return 1.0f;
}

float IconBonusScript::ComboBorderFunction(int) {
    return 1.0f;
}
float IconBonusScript::VanishBorderFunction(int) {
    return 1.0f;
}
float IconBonusScript::TimeBonusFunction(float) {
    return 1.0f;
}
float IconBonusScript::VanishBlockerFunction(int) {
    return 1.0f;
}
float IconBonusScript::FormBonusFunction(int) {
    return 1.0f;
}
float IconBonusScript::TwentyBonusFunction(int) {
    return 1.0f;
}
float IconBonusScript::TenBonusFunction(int) {
    return 1.0f;
}
