#pragma once
// Physics for board objects, in the board's 2-D space: axis-aligned box colliders, a kinematic
// mover whose Move stops at other colliders, and ray casts. Queries take world units (one world
// unit = 64 canvas units); collider sizes are in the object's own canvas units.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/object.h"

namespace platform {

class Engine;

class BoxCollider2D final : public Component {
  public:
    /// Size in the object's own space; (0, 0) means the object's rectangle size.
    Vec2 size{0, 0};
    Vec2 offset{0, 0};
    /// Triggers take pointer hits and ray casts but do not stop movers.
    bool isTrigger = false;

    /// The box in root canvas space (kept until the object, a parent, the size or the offset
    /// changes).
    Rect bounds() const;
    bool RaycastHit(Vec2 rootPos) const override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    mutable uint64_t boundsVersion_ = 0;
    mutable Vec2 boundsSize_, boundsOffset_;
    mutable Rect bounds_;
};

/// A kinematic body: moves only by Move, and stops at the first non-trigger collider in its way.
class Rigidbody2D final : public Component {
  public:
    /// Moves by `deltaWorld` (world units) as far as nothing blocks it; returns the movement made.
    Vec2 Move(Vec2 deltaWorld);
    /// True when the last Move was cut short by a collider.
    bool blocked() const { return blocked_; }

  private:
    bool blocked_ = false;
    // A body that came to rest against a box stays at rest while neither moves: the next move in
    // the same direction is cut to nothing without looking at every other box.
    struct Rest {
        Ref<BoxCollider2D> by;  // the box that stopped this axis
        Rect byBounds;
        float sign = 0;  // direction of the move that was stopped (0: none)
    };
    Rest rest_[2];  // x, y
    Rect restBounds_;
    Ref<BoxCollider2D> restSelf_;
};

struct RaycastHit2D {
    BoxCollider2D* collider = nullptr;
    Vec2 point;          // world units
    float distance = 0;  // world units
    explicit operator bool() const { return collider != nullptr; }
};

class PhysicsWorld {
  public:
    explicit PhysicsWorld(Engine& e) : engine_(e) {}
    /// The first collider along the ray (origin and direction in world units), also one that
    /// contains the origin (distance 0).
    RaycastHit2D Raycast(Vec2 originWorld, Vec2 direction, float distance = 1e9f) const;
    /// Every collider along the ray, nearest first.
    std::vector<RaycastHit2D> RaycastAll(Vec2 originWorld, Vec2 direction, float distance = 1e9f) const;
    /// Colliders containing the point (world units), topmost drawn first.
    std::vector<BoxCollider2D*> OverlapPointAll(Vec2 pointWorld) const;
    /// Colliders whose box overlaps the box (centre and size in world units).
    std::vector<BoxCollider2D*> OverlapBoxAll(Vec2 centerWorld, Vec2 sizeWorld) const;
    const std::vector<BoxCollider2D*>& colliders() const { return colliders_; }

  private:
    friend class BoxCollider2D;
    friend class Rigidbody2D;
    Engine& engine_;
    std::vector<BoxCollider2D*> colliders_;                 // enabled ones on active objects
    std::vector<std::pair<Rect, BoxCollider2D*>> scratch_;  // a move's other boxes
};

}  // namespace platform
