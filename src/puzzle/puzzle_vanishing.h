#pragma once
// The chain being traced (or last cleared), shared by the board, chain, scoring, bomb and
// happening code. Slot convention: slot 0 of selectList and piecePoint is the chain's start; the
// k-th piece (k = 1 to 30) is in slot k of both and in vanishList[k-1].
#include <array>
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

    static std::array<std::array<std::string, 2>, PuzzleConst::CHAIN_SLOTS> selectList;
    static std::array<Vec3, PuzzleConst::CHAIN_SLOTS> piecePoint;
    static std::array<platform::Ref<platform::GameObject>, PuzzleConst::CHAIN_SLOTS> vanishList;
    static int pieceChain;
    static bool draging;
    static bool bomTouch;

    /// Whether `obj` is one of the 31 entries of vanishList.
    static bool ContainsVanishList(const platform::GameObject* obj);
    /// Empties every slot of selectList and piecePoint.
    static void ClearSlots();
    /// Everything back to the values of a fresh run (tests).
    static void ResetStatics();
};
