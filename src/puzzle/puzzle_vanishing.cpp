/*
 * Holds the storage of the chain state and its resets; being static, it survives a scene change.
 */
#include "puzzle/puzzle_vanishing.h"

// Filled by a lambda at start-up, as default strings would not equal EMPTY.
std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> PuzzleVanishing::selectList = [] {
    std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> a;
    for (auto& row : a) row = {EMPTY, EMPTY};
    return a;
}();
std::array<Vec3, PuzzleConst::CHAIN_SLOTS> PuzzleVanishing::piecePoint{};
std::array<platform::Ref<platform::GameObject>, PuzzleConst::CHAIN_SLOTS> PuzzleVanishing::vanishList{};
int PuzzleVanishing::pieceChain = 0;
bool PuzzleVanishing::draging = false;
bool PuzzleVanishing::bomTouch = false;

bool PuzzleVanishing::ContainsVanishList(const platform::GameObject* obj) {
    // Unused entries are null too, so a null `obj` would otherwise match one.
    if (obj == nullptr) return false;
    for (const auto& r : vanishList)
        if (r.get() == obj) return true;
    return false;
}

// Leaves vanishList and pieceChain untouched.
void PuzzleVanishing::ClearSlots() {
    for (auto& row : selectList) row = {EMPTY, EMPTY};
    piecePoint.fill(Vec3{});
}

void PuzzleVanishing::ResetStatics() {
    ClearSlots();
    for (auto& r : vanishList) r.reset();
    pieceChain = 0;
    draging = false;
    bomTouch = false;
}
