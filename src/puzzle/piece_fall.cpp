#include "puzzle/piece_fall.h"

#include <cmath>

#include "platform/engine.h"
#include "puzzle/puzzle_const.h"

namespace {
// NOTE: a piece at rest is "not moved" when its world position changed by less than this; the
// mover's zero moves may leave a rounding trace in the last bit.
constexpr float kRestEpsilon = 1e-5f;
}  // namespace

void FallOneFrame(platform::GameObject* o, platform::Rigidbody2D* body, Vec3& moveDirection, Vec3& oldPoint,
                  Vec3& nowPoint) {
    const float dt = platform::Time().deltaTime;
    moveDirection.y -= PuzzleConst::GRAVITY * dt;
    // NOTE: pieces fall straight down; the layout x is kept exactly, and a move that made no way
    // puts the layout position back as it was, so that resting pieces keep the exact positions
    // the chain rules compare.
    const platform::Vec2 before = o->rect.anchoredPosition;
    const platform::Vec2 moved = body->Move({moveDirection.x * dt, moveDirection.y * dt});
    if (moved.x == 0 && moved.y == 0)
        o->rect.anchoredPosition = before;
    else
        o->rect.anchoredPosition.x = before.x;
    nowPoint = Vec3::From(o->worldPosition());
    if (std::fabs(nowPoint.x - oldPoint.x) > kRestEpsilon ||
        std::fabs(nowPoint.y - oldPoint.y) > kRestEpsilon) {
        o->tag = "fall";
    } else if (o->tag != "change") {
        o->tag = "puzzle";
        moveDirection.y = 0;
    }
    oldPoint = nowPoint;
}
