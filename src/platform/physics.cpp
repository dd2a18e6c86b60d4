/*
 * Tests axis-aligned boxes against each other by scanning one flat list of enabled colliders,
 * which OnEnable and OnDisable keep up to date. Work is done on bounds() in root canvas units, so
 * arguments are multiplied by kUnits on the way in, and lengths and points divided by it on the
 * way out. Move trims a step against the other boxes, y before x, and remembers what brought a
 * body to rest so that a repeated push can end early. The queries walk the same list, each under a
 * LayoutPass, and count triggers as well.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine.h"

namespace platform {
namespace {
constexpr float kUnits = kCanvasUnitsPerWorldUnit;

bool Usable(const BoxCollider2D* c) {
    return c->isActiveAndEnabled();
}

// Slab test of a ray against a box; returns the entry distance (0 when inside).
std::optional<float> RayBox(Vec2 o, Vec2 d, const Rect& r) {
    // The range [tmin, tmax] is the part of the ray still inside every slab seen so far. Starting
    // it at 0 drops boxes behind the origin: moving along +x from 0, a box from 64 to 128 returns
    // 64, while one from -128 to -64 makes tmax -64 and misses.
    float tmin = 0, tmax = std::numeric_limits<float>::max();
    const float os[2] = {o.x, o.y}, ds[2] = {d.x, d.y};
    const float mins[2] = {r.x, r.y}, maxs[2] = {r.x + r.w, r.y + r.h};
    for (int i = 0; i < 2; ++i) {
        // A ray parallel to this slab would divide by almost zero. It can only hit when the origin
        // already lies between the two sides, edges included.
        if (std::fabs(ds[i]) < 1e-12f) {
            if (os[i] < mins[i] || os[i] > maxs[i]) return std::nullopt;
        } else {
            float t1 = (mins[i] - os[i]) / ds[i], t2 = (maxs[i] - os[i]) / ds[i];
            // With a negative direction the far side comes out first, so the two distances are put
            // in order.
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
            if (tmin > tmax) return std::nullopt;
        }
    }
    return tmin;
}
}  // namespace

Rect BoxCollider2D::bounds() const {
    const GameObject* o = gameObject();
    const uint64_t version = o->layoutVersion();
    // size and offset are public fields that change without any notice, so they are compared by
    // value next to the layout version.
    if (version == boundsVersion_ && size == boundsSize_ && offset == boundsOffset_) return bounds_;
    Vec2 s = size;
    // Only a pair of zeros takes the object's size; {10, 0} stays a flat box of no height.
    if (s.x == 0 && s.y == 0) s = o->size();
    Affine m = o->localToRoot();
    Vec2 c = m.Apply(offset);
    // The scaled half size is laid around the transformed offset: a width of 100 at scale 0.5
    // around x = 10 gives 25 to each side, from -15 to 35.
    Vec2 half{s.x * m.ScaleX() / 2, s.y * m.ScaleY() / 2};
    bounds_ = {c.x - half.x, c.y - half.y, half.x * 2, half.y * 2};
    boundsVersion_ = version;
    boundsSize_ = size;
    boundsOffset_ = offset;
    return bounds_;
}

bool BoxCollider2D::RaycastHit(Vec2 rootPos) const {
    return bounds().Contains(rootPos);
}

void BoxCollider2D::OnEnable() {
    auto& list = gameObject()->engine().physics().colliders_;
    // A second entry would report the same box twice in every query, so it is added only when
    // absent. Later queries fall back on this order for ties.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void BoxCollider2D::OnDisable() {
    // The list holds plain pointers, so a collider has to leave it before it goes away.
    std::erase(gameObject()->engine().physics().colliders_, this);
}

Vec2 Rigidbody2D::Move(Vec2 deltaWorld) {
    blocked_ = false;
    GameObject* o = gameObject();
    // NOTE: nothing below writes a rectangle before the last read of a layout (SetPosition reads
    // the object's position, then moves it), and no game code runs in a move.
    LayoutPass pass(o->engine());
    auto* self = o->GetComponent<BoxCollider2D>();
    Vec2 d = deltaWorld * kUnits;
    // Without a usable box of its own the body takes the whole step, and blocked_ stays false.
    if (self == nullptr || !self->isActiveAndEnabled()) {
        o->SetPosition(o->position() + d);
        return deltaWorld;
    }
    const Rect a = self->bounds();
    // At rest: the boxes that stopped each moving axis are where they were, and so is this one.
    auto stillResting = [&](int axis, float delta) {
        // An axis that is not asked to move cannot spoil the rest. One that is must push the same
        // way as the stopped move, against a box that still blocks and has not shifted; the length
        // of the push does not matter.
        if (delta == 0) return true;
        const Rest& r = rest_[axis];
        if (r.sign == 0 || (delta > 0) != (r.sign > 0)) return false;
        const BoxCollider2D* by = r.by.get();
        return by != nullptr && !by->isTrigger && Usable(by) && by->bounds() == r.byBounds;
    };
    if ((d.x != 0 || d.y != 0) && restSelf_.get() == self && a == restBounds_ && stillResting(0, d.x) &&
        stillResting(1, d.y)) {
        blocked_ = true;
        return {0, 0};
    }
    // The old rest no longer holds; it is recorded again below only if the whole move comes to
    // nothing.
    rest_[0].sign = rest_[1].sign = 0;
    restSelf_.reset();
    // Slack in canvas units, so that boxes that merely touch do not count as overlapping. A body
    // resting at y = 0 on a floor whose top is 0 can slide along x, because 0 is not below 0 -
    // eps.
    constexpr float eps = 1e-4f;
    // The boxes that can block, computed once for both axes.
    std::vector<std::pair<Rect, BoxCollider2D*>>& others = o->engine().physics().scratch_;
    // The buffer belongs to the world and is shared by all bodies; clearing it keeps its memory
    // for the next move. A Move started inside another would overwrite it.
    others.clear();
    // Other colliders on the mover's own object are left out too, or the body could be stopped by
    // itself.
    for (BoxCollider2D* c : o->engine().physics().colliders())
        if (c != self && !c->isTrigger && c->gameObject() != o && Usable(c))
            others.emplace_back(c->bounds(), c);
    // Shortens delta box by box, so the nearest blocker wins whatever the list order. With the
    // right edge at 50 and delta 100, walls at 120 and 90 cut it to 70 and then 40, and the second
    // wall is returned as the stop.
    auto limitAxis = [&](float delta, bool xAxis, const Rect& box) {
        BoxCollider2D* stop = nullptr;
        Rect stopBounds;
        for (const auto& [b, collider] : others) {
            // Only boxes that overlap on the other axis can block this one.
            bool overlapOther = xAxis ? (box.y < b.y + b.h - eps && box.y + box.h > b.y + eps)
                                      : (box.x < b.x + b.w - eps && box.x + box.w > b.x + eps);
            if (!overlapOther) continue;
            float aMin = xAxis ? box.x : box.y, aMax = xAxis ? box.x + box.w : box.y + box.h;
            float bMin = xAxis ? b.x : b.y, bMax = xAxis ? b.x + b.w : b.y + b.h;
            if (aMax > bMin + eps && aMin < bMax - eps) continue;  // already overlapping: ignore
            if (delta > 0 && bMin >= aMax - eps) {
                // The slack lets bMin lie a hair before aMax; the clamp to 0 keeps a blocked move
                // from pushing the body backwards.
                float room = std::max(0.0f, bMin - aMax);
                if (room < delta) {
                    delta = room;
                    blocked_ = true;
                    stop = collider;
                    stopBounds = b;
                }
            } else if (delta < 0 && bMax <= aMin + eps) {
                float room = std::min(0.0f, bMax - aMin);
                // Both numbers are zero or negative here, so the larger is the shorter way: from
                // aMin 30 to bMax 10 the room is -20, which cuts a delta of -50.
                if (room > delta) {
                    delta = room;
                    blocked_ = true;
                    stop = collider;
                    stopBounds = b;
                }
            }
        }
        return std::pair{delta, std::pair{stop, stopBounds}};
    };
    Vec2 moved{0, 0};
    Rect box = a;
    Rest found[2];
    // The x test uses the box already shifted in y. A body at y = 0 beside a wall that ends at y =
    // 10 clears it when y moves by 20, and may then pass over it in the same step.
    if (d.y != 0) {
        auto [m, stop] = limitAxis(d.y, false, box);
        moved.y = m;
        box.y += moved.y;
        // Only an axis that got no way at all is at rest; after a partial step the body stands
        // elsewhere and must be tested afresh.
        if (m == 0 && stop.first != nullptr) found[1] = {stop.first, stop.second, d.y};
    }
    if (d.x != 0) {
        auto [m, stop] = limitAxis(d.x, true, box);
        moved.x = m;
        if (m == 0 && stop.first != nullptr) found[0] = {stop.first, stop.second, d.x};
    }
    if (moved.x == 0 && moved.y == 0) {
        // NOTE: a move that made no way leaves the object exactly where it is.
        if ((d.x == 0 || found[0].sign != 0) && (d.y == 0 || found[1].sign != 0)) {
            rest_[0] = found[0];
            rest_[1] = found[1];
            restSelf_ = self;
            restBounds_ = a;
        }
        return {0, 0};
    }
    o->SetPosition(o->position() + moved);
    return moved / kUnits;
}

std::vector<RaycastHit2D> PhysicsWorld::RaycastAll(Vec2 originWorld, Vec2 direction, float distance) const {
    std::vector<RaycastHit2D> hits;
    // With a direction of length one, the distances from RayBox are canvas units. A direction that
    // normalizes to zero hits nothing.
    Vec2 dir = direction.normalized();
    if (dir.sqrMagnitude() == 0) return hits;
    Vec2 o = originWorld * kUnits;
    LayoutPass pass(engine_);
    for (BoxCollider2D* c : colliders_) {
        if (!Usable(c)) continue;
        auto t = RayBox(o, dir, c->bounds());
        // The limit is in world units: an entry at 128 canvas units is 2, and is dropped when
        // distance is 1.5.
        if (!t || *t / kUnits > distance) continue;
        hits.push_back({c, (o + dir * *t) / kUnits, *t / kUnits});
    }
    // Boxes at equal distance, such as several that contain the origin, keep the order in which
    // they were enabled.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
    return hits;
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 originWorld, Vec2 direction, float distance) const {
    auto all = RaycastAll(originWorld, direction, distance);
    // With no hit the result has a null collider and converts to false.
    return all.empty() ? RaycastHit2D{} : all.front();
}

std::vector<BoxCollider2D*> PhysicsWorld::OverlapPointAll(Vec2 pointWorld) const {
    std::vector<BoxCollider2D*> out;
    Vec2 p = pointWorld * kUnits;
    LayoutPass pass(engine_);
    for (BoxCollider2D* c : colliders_)
        if (Usable(c) && c->bounds().Contains(p)) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](BoxCollider2D* a, BoxCollider2D* b) {
        return a->gameObject()->drawOrder() > b->gameObject()->drawOrder();
    });
    return out;
}

std::vector<BoxCollider2D*> PhysicsWorld::OverlapBoxAll(Vec2 centerWorld, Vec2 sizeWorld) const {
    std::vector<BoxCollider2D*> out;
    Vec2 c = centerWorld * kUnits, s = sizeWorld * kUnits;
    Rect q{c.x - s.x / 2, c.y - s.y / 2, s.x, s.y};
    LayoutPass pass(engine_);
    for (BoxCollider2D* col : colliders_) {
        if (!Usable(col)) continue;
        Rect b = col->bounds();
        // The comparisons are strict: a query from 64 to 128 does not take a box that ends at 64.
        if (q.x < b.x + b.w && q.x + q.w > b.x && q.y < b.y + b.h && q.y + q.h > b.y) out.push_back(col);
    }
    return out;
}

}  // namespace platform
