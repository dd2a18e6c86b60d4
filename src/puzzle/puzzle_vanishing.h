#pragma once
// The chain being traced (or last cleared), shared by the board, chain, scoring, bomb and
// happening code, and the rest of the play's state: one value (PlayState) that the play's
// PuzzleManager is, so that each play, and each game in a process, has its own. Slot convention:
// slot 0 of selectList and piecePoint is the chain's start; the k-th piece (k = 1 to 30) is in
// slot k of both and in vanishList[k-1].
#include <array>
#include <cstdint>
#include <string>

#include "platform/math.h"
#include "platform/object.h"
#include "puzzle/puzzle_const.h"

/// A board-local position with its depth.
struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    platform::Vec2 xy() const { return {x, y}; }
    static Vec3 From(platform::Vec2 v, float z = 0) { return {v.x, v.y, z}; }
};

class PuzzleVanishing {
  public:
    /// Text of an empty slot in both parts of selectList.
    static constexpr const char* EMPTY = "hoge";
};

/// The state of one play. Each field starts at its start value with the play.
struct PlayState {
    // ---- the score and the play's figures ----
    int32_t score = 0;
    int32_t addScore = 0;
    float formBonus = 0;
    int32_t blockerBonus = 0;
    bool pieceChangingFlag = false;
    bool startFlag = false;
    bool finishFlag = false;
    int32_t bomUseCount = 0;
    int32_t maxCombo = 0;
    int32_t blockerVanishCount = 0;
    int32_t clearPiece = 0;

    // ---- the chain ----
    std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> selectList = EmptySlots();
    std::array<Vec3, PuzzleConst::CHAIN_SLOTS> piecePoint{};
    std::array<platform::Ref<platform::GameObject>, PuzzleConst::CHAIN_SLOTS> vanishList{};
    int pieceChain = 0;
    bool draging = false;
    bool bomTouch = false;

    // ---- the bomb going off: names and objects caught ----
    std::array<std::string, 9> bomListName{};
    std::array<platform::Ref<platform::GameObject>, 9> bomList{};

    // ---- the newest score pop-up (older ones fade at once) ----
    int64_t newestScorePopUp = 0;

    /// Whether `obj` is one of the 31 entries of vanishList.
    bool ContainsVanishList(const platform::GameObject* obj) const;
    /// Empties every slot of selectList and piecePoint.
    void ClearSlots();

  private:
    static std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> EmptySlots();
};
