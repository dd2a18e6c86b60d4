#pragma once
// The rules both chain routes share: appending a piece, the kind rule, the shape bonus, the
// line, the reset and the clear.
#include <string>

#include "platform/animation.h"
#include "platform/object.h"
#include "puzzle/puzzle_vanishing.h"

class PuzzleManager;

namespace PuzzleChain {

/// Whether candidate `q` may follow the chain's last slot (kind rule).
bool KindAccepts(const PlayState& s, const platform::GameObject* q);
/// Counts the shape bonus for appending `q` (before it is appended).
void CountShapeBonus(PlayState& s, const platform::GameObject* q);
/// Appends `p` to the chain: marker, slot, name parts, sound and line.
void Append(PlayState& s, platform::GameObject* p, platform::LineRenderer* line);
/// Starts the line on the chain's first piece.
void StartLine(platform::LineRenderer* line);
/// Hides the markers, empties the slots and ends the tracing.
void ArrayReset(PlayState& s);
/// Which route a clear comes from: the piece route detaches effects under the board's parent,
/// the board route to the scene's top level and shows the pop-up after the refill has begun.
enum class Route { Piece, Board };
/// Releases the chain being traced: a chain of two or more is cleared and scored, a shorter one
/// reset. Nothing happens unless a chain is being traced.
void EndDrag(PuzzleManager* pm, platform::LineRenderer* line, Route route);

/// The two first parts of a name split at underscores ("Flower_Blue(Clone)" -> Flower,
/// Blue(Clone)); a part that is not there is empty.
std::pair<std::string, std::string> NameParts(const std::string& name);

}  // namespace PuzzleChain
