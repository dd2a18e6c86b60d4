#pragma once
// What a board object is: every piece, wildcard, blocker and bomb carries a BoardObject naming
// its kind, set by its template, so that the play recognises objects by it and not by their names
// (score pop-ups and effects on the board carry none).
#include "platform/object.h"
#include "tables/piece_kind.h"

enum class BoardObjectKind { Coloured, Wildcard, Blocker, Bom };

class BoardObject : public platform::Component {
  public:
    BoardObjectKind kind = BoardObjectKind::Coloured;
    /// A coloured piece's kind (null for the others).
    const PieceKind* pieceKind = nullptr;
    /// A coloured piece that a happening has turned grey.
    bool grey = false;
};

namespace BoardObjects {

inline const BoardObject* Of(const platform::GameObject* o) {
    return o != nullptr ? o->GetComponent<BoardObject>() : nullptr;
}
inline bool Is(const platform::GameObject* o, BoardObjectKind kind) {
    const BoardObject* b = Of(o);
    return b != nullptr && b->kind == kind;
}
inline bool IsBlocker(const platform::GameObject* o) {
    return Is(o, BoardObjectKind::Blocker);
}
inline bool IsBomb(const platform::GameObject* o) {
    return Is(o, BoardObjectKind::Bom);
}
inline bool IsWildcard(const platform::GameObject* o) {
    return Is(o, BoardObjectKind::Wildcard);
}
/// A coloured piece that still has its colour (not grey).
inline bool IsColoured(const platform::GameObject* o) {
    const BoardObject* b = Of(o);
    return b != nullptr && b->kind == BoardObjectKind::Coloured && !b->grey;
}
/// A piece the player can trace: coloured, grey or wildcard.
inline bool IsPiece(const platform::GameObject* o) {
    const BoardObject* b = Of(o);
    return b != nullptr && (b->kind == BoardObjectKind::Coloured || b->kind == BoardObjectKind::Wildcard);
}

}  // namespace BoardObjects
