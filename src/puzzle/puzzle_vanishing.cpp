/*
 * Fills and empties the chain's slots and looks up whether an object is in the chain.
 */
#include "puzzle/puzzle_vanishing.h"

std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> PlayState::EmptySlots() {
    std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> a;
    for (auto& row : a) row = {PuzzleVanishing::EMPTY, PuzzleVanishing::EMPTY};
    return a;
}

bool PlayState::ContainsVanishList(const platform::GameObject* obj) const {
    // Without this a null would match an unused entry of vanishList.
    if (obj == nullptr) return false;
    for (const auto& r : vanishList)
        if (r.get() == obj) return true;
    return false;
}

void PlayState::ClearSlots() {
    selectList = EmptySlots();
    piecePoint.fill(Vec3{});
}
