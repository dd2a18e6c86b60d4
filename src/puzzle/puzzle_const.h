#pragma once
// Board geometry and the play's constants.
#include <cmath>
#include <optional>

namespace PuzzleConst {

inline constexpr float PUZZLE_PIECE_WIDTH = 36.2f;
inline constexpr float PUZZLE_PIECE_HEIGHT = 36.0f;
inline constexpr float PUZZLE_ORIGIN_X = -90.0f;
inline constexpr float PUZZLE_ORIGIN_Y = 106.5f;
inline constexpr float GRAVITY = 150.0f;
inline constexpr int WILDCARD = 5;
inline constexpr float HEART_UP = 1.0f;
inline constexpr float HEART_GAUGE_UP = 0.015f;
inline constexpr float TIME_LIMIT = 60.0f;
inline constexpr float BLOCK_SECOND = 10.0f;
/// What the plus-time booster adds to the play's length and the plus-wild booster to wildGenerate.
inline constexpr float PLUS_TIME = 5.0f;
inline constexpr int PLUS_WILD = 3;
inline constexpr float BLOCKER_SCORE_UP = 2500.0f;
inline constexpr int HAPPNING_KING_COUNT = 17;
inline constexpr int POSITIVE_KING_COUNT = 11;

/// Columns and rows of the board.
inline constexpr int COLUMNS = 6;
inline constexpr int ROWS = 5;
/// Chain slots: slot 0 is the start, slots 1 to 30 the pieces.
inline constexpr int CHAIN_SLOTS = 31;

/// Piece collider in canvas units: narrower than the column spacing and lower than the row
/// spacing, so that resting pieces lie 35 apart and a blast (36.3 across, 36 up and down) takes
/// the eight around a bomb.
inline constexpr float PIECE_COLLIDER = 35.0f;
/// Local y of the board floor's top edge.
inline constexpr float FLOOR_TOP = -88.0f;

/// Local x of column c.
constexpr float ColumnX(int c) {
    return PUZZLE_ORIGIN_X + c * PUZZLE_PIECE_WIDTH;
}

/// A cell of the board: a column (0 to 5) and a row (0 the bottom one, counting up past the top).
struct Cell {
    int column = 0, row = 0;
    bool operator==(const Cell&) const = default;
};

/// The cell of a board-local position: the column whose centre it lies on (pieces lie on their
/// column's centre exactly; within half a unit counts) and the row of the band it is in. Nothing
/// for a position between columns, such as a chain's start point.
inline std::optional<Cell> CellOf(float x, float y) {
    for (int c = 0; c < COLUMNS; ++c)
        if (std::fabs(x - ColumnX(c)) <= 0.5f)
            return Cell{c, static_cast<int>(std::floor((y - FLOOR_TOP) / PIECE_COLLIDER))};
    return std::nullopt;
}

}  // namespace PuzzleConst
