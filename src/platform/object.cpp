/*
 * Keeps activity, hierarchy and layout of scene objects consistent. Changing an active flag or a
 * parent moves the engine's hierarchy epoch on, then compares activity before and after, and the
 * subtree's components are woken or disabled only if it differs. Sizes and positions are computed
 * on demand by Layout(), which brings the parent up to date first and rebuilds its cache only when
 * an input changed. Passes and pins are numbers held by the engine that let this check be skipped
 * while nothing moves.
 */
#include "platform/object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <algorithm>
#include <functional>

#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

// ---- Component ----

Component::~Component() {
    // The scheduler was given a raw pointer to this component, so routines still alive are ended
    // before it dangles.
    for (auto& w : routines_)
        if (auto t = w.lock()) t->Kill();
}

// The flag is stored even without an object or after a destroy request; only the hooks are skipped
// then.
void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (gameObject_ == nullptr || destroyRequested_) return;
    if (e) {
        if (gameObject_->activeInHierarchy()) gameObject_->engine().WakeComponent(this);
    } else if (enabledCalled_) {
        // Cleared before the hook, so a deactivation started from inside OnDisable does not run it
        // a second time.
        enabledCalled_ = false;
        OnDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyRequested_ && gameObject_ != nullptr && gameObject_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine r) {
    if (gameObject_ == nullptr) return {};
    // Drops dead and finished entries, so repeated starts do not grow the list.
    std::erase_if(routines_, [](const std::weak_ptr<RoutineThread>& w) {
        auto t = w.lock();
        return !t || t->finished();
    });
    auto t = gameObject_->engine().scheduler().Start(this, std::move(r));
    if (!t) return {};
    routines_.push_back(t);
    return RoutineHandle(t);
}

void Component::StartRoutine(const RoutineHandle& h) {
    // A handle to another component's routine is ignored.
    if (auto t = h.lock(); t && t->owner() == this) t->Restart();
}

void Component::StopRoutine(const RoutineHandle& h) {
    if (auto t = h.lock(); t && t->owner() == this) t->Stop();
}

void Component::StopAllRoutines() {
    for (auto& w : routines_)
        if (auto t = w.lock()) t->Kill();
    routines_.clear();
}

// ---- GameObject ----

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

Engine& GameObject::engine() const {
    return *engine_;
}

bool GameObject::ComputeActiveInHierarchy() const {
    // One inactive ancestor is enough to make the object inactive, whatever its own flag says.
    for (const GameObject* o = this; o != nullptr; o = o->parent_)
        if (!o->active_) return false;
    return !destroyed_;
}

bool GameObject::activeInHierarchy() const {
    if (engine_ == nullptr) return ComputeActiveInHierarchy();
    // One epoch serves the whole engine, so moving it on outdates every cached answer without
    // visiting the objects.
    if (activeEpoch_ != engine_->hierarchyEpoch_) {
        activeCached_ = ComputeActiveInHierarchy();
        activeEpoch_ = engine_->hierarchyEpoch_;
    }
    return activeCached_;
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    bool wasActive = activeInHierarchy();
    active_ = active;
    // Must come before the second activeInHierarchy(), which would otherwise return the cached old
    // answer. Under an inactive parent both answers are false and no hook runs.
    if (engine_ != nullptr) engine_->HierarchyChanged();
    bool nowActive = activeInHierarchy();
    if (wasActive != nowActive) PropagateActive(nowActive);
}

// Expects the new state to be in place already. The root is exempt from the active_ test because
// SetActive(false) has just cleared its flag, and its components still need OnDisable.
void GameObject::PropagateActive(bool nowActive, bool isRoot) {
    if (!isRoot && !active_) return;  // a child that is inactive itself stays as it was
    // Copies: hooks may add or remove components and children.
    auto comps = components_;
    for (auto& c : comps) {
        // Tested at each step, since the hook of an earlier component may have asked for this
        // one's destruction.
        if (c->destroyRequested_) continue;
        if (nowActive) {
            if (c->enabled_) engine_->WakeComponent(c.get());
        } else if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
    }
    auto kids = children_;
    for (auto& ch : kids) ch->PropagateActive(nowActive, false);
}

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    // Moving an object under itself or a descendant would close a loop, and the walks up the
    // parents would never end.
    if (newParent == parent_ || newParent == this || (newParent != nullptr && newParent->IsChildOf(this))) {
        if (newParent == parent_) SetAsLastSibling();
        return;
    }
    // Place, scale and activity are read here because they depend on the old parent.
    Vec2 keepPos = position();
    Vec2 keepScale = lossyScale();
    bool wasActive = activeInHierarchy();
    // Holds the object alive while it is in neither list.
    std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(shared_from_this());
    auto& oldList = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    std::erase(oldList, self);
    parent_ = newParent;
    if (engine_ != nullptr) engine_->HierarchyChanged();
    if (newParent != nullptr) {
        newParent->children_.push_back(self);
        scene_ = newParent->scene_;
    } else {
        scene_->roots_.push_back(self);
    }
    // The whole subtree takes over the scene, since descendants carry their own scene pointer.
    std::function<void(GameObject*)> setScene = [&](GameObject* o) {
        o->scene_ = scene_;
        for (auto& ch : o->children_) setScene(ch.get());
    };
    setScene(this);
    if (worldPositionStays) {
        SetPosition(keepPos);
        Vec2 ps = parent_ != nullptr ? parent_->lossyScale() : Vec2{1, 1};
        // Divides out the new parents' scale: a kept scale of 2 under a parent scale of 4 gives
        // 0.5. If either axis of the parent scale is 0, the local scale stays as it was.
        if (ps.x != 0 && ps.y != 0) rect.localScale = {keepScale.x / ps.x, keepScale.y / ps.y};
    }
    bool nowActive = activeInHierarchy();
    if (wasActive != nowActive) {
        // Re-run the activation hooks for the new state.
        PropagateActive(nowActive);
    }
}

int GameObject::GetSiblingIndex() const {
    const auto& list = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = parent_ != nullptr ? parent_->children_ : scene_->roots_;
    int cur = GetSiblingIndex();
    if (cur < 0) return;
    auto self = list[static_cast<size_t>(cur)];
    list.erase(list.begin() + cur);
    // Clamped after the removal, so the index counts the remaining siblings: with 3 siblings,
    // index 5 becomes 2, the last place.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, self);
}

void GameObject::SetAsLastSibling() {
    // Any index past the end is clamped to the last place.
    SetSiblingIndex(1 << 30);
}
void GameObject::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

// Matches each part against direct children only, taking the first in sibling order. "Panel/Score"
// finds Panel here, then Score among Panel's children. An empty path returns this object.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (const auto& ch : cur->children_)
            if (ch->name == part && !ch->destroyed_) {
                next = ch.get();
                break;
            }
        if (next == nullptr) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (const GameObject* o = parent_; o != nullptr; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

void GameObject::Attach(std::shared_ptr<Component> c) {
    c->gameObject_ = this;
    components_.push_back(c);
    engine_->RegisterComponent(c);
}

namespace {
// NOTE: per thread: the objects of one engine are laid out on one thread.
thread_local uint64_t g_layoutVersion = 0;
}  // namespace

// Only the outermost pass takes a number and clears it; nested ones join it. Numbers come from a
// running counter, so a stamp left by an earlier pass does not match.
LayoutPass::LayoutPass(Engine& engine) : engine_(engine), outermost_(engine.layoutPass_ == 0) {
    if (outermost_) engine_.layoutPass_ = ++engine_.layoutPasses_;
}

LayoutPass::~LayoutPass() {
    if (outermost_) engine_.layoutPass_ = 0;
}

// One pin at a time per engine: while one is held, a further pin does nothing, and neither does
// its destructor.
LayoutPin::LayoutPin(GameObject* object) {
    if (object == nullptr || object->engine_ == nullptr || object->engine_->layoutPin_ != 0) return;
    engine_ = object->engine_;
    object->Layout();  // checked once, as it is when the pin starts
    engine_->layoutPin_ = ++engine_->layoutPins_;
    for (const GameObject* o = object; o != nullptr; o = o->parent_) o->layout_.pin = engine_->layoutPin_;
}

LayoutPin::~LayoutPin() {
    // Clearing the engine's number voids the stamps on the object and its parents without a walk.
    if (engine_ != nullptr) engine_->layoutPin_ = 0;
}

GameObject::LayoutCache& GameObject::Layout() const {
    LayoutCache& c = layout_;
    // NOTE: in a layout pass nothing moves, so what was checked in it holds for all of it; a
    // pinned object and its parents do not move while the pin lasts. Debug builds check both.
    const uint64_t pass = engine_ != nullptr ? engine_->layoutPass_ : 0;
    // A nonzero pin is only given to objects with an engine, so testing it first also guards the
    // pointer.
    if ((pass != 0 && c.pass == pass) || (c.pin != 0 && c.pin == engine_->layoutPin_)) {
#ifndef NDEBUG
        if (c.parent != parent_ || std::memcmp(&c.rect, &rect, sizeof rect) != 0) {
            const std::string what =
                "fatal: the layout of \"" + name + "\" changed inside a layout pass or pin";
            Log(what);
            std::fprintf(stderr, "%s\n", what.c_str());
            std::abort();
        }
#endif
        return c;
    }
    c.pass = pass;
    Vec2 ps, pp;
    uint64_t pv = 0;
    const Affine* parentToRoot = nullptr;
    if (parent_ != nullptr) {
        // Recurses up to the root, so the parent's version is current before it is compared below.
        const LayoutCache& p = parent_->Layout();
        ps = p.size;
        pp = parent_->rect.pivot;
        pv = p.version;
        parentToRoot = &p.toRoot;
    } else {
        ps = engine_ != nullptr ? engine_->screenSize() : Vec2{kReferenceCanvasWidth, kCanvasHeight};
        pp = {0.5f, 0.5f};
    }
    // NOTE: the rectangle is compared as bytes: cheaper than field by field, and an equal copy of
    // the bytes lays out the same (a -0 beside a 0 only lays out once more).
    static_assert(std::is_trivially_copyable_v<RectTransform> && sizeof(RectTransform) == 13 * sizeof(float));
    // A change in any ancestor arrives through the parent's version. A root has parent version 0,
    // so a new screen size shows only in parentSize.
    if (c.version != 0 && c.parent == parent_ && c.parentVersion == pv && c.parentSize == ps &&
        c.parentPivot == pp && std::memcmp(&c.rect, &rect, sizeof rect) == 0)
        return c;
    c.rect = rect;
    c.parent = parent_;
    c.parentVersion = pv;
    c.parentSize = ps;
    c.parentPivot = pp;
    // With anchors 0 to 1, a parent 800 wide and sizeDelta -20, the width is 780.
    c.size = (rect.anchorMax - rect.anchorMin) * ps + rect.sizeDelta;
    Vec2 parentMin = -(ps * pp);
    Vec2 amin = parentMin + ps * rect.anchorMin;
    Vec2 amax = parentMin + ps * rect.anchorMax;
    // The anchored position counts from the point at the pivot's fraction between the anchors. For
    // a parent 800 wide with pivot 0.5, anchors 0 to 1 lie at -400 and 400, and a pivot of 0.25
    // puts this point at -200.
    Vec2 ref = amin + (amax - amin) * rect.pivot;
    c.localPosition = ref + rect.anchoredPosition;
    Affine local = Affine::TRS(c.localPosition, rect.localRotation, rect.localScale);
    c.toRoot = parentToRoot != nullptr ? *parentToRoot * local : local;
    c.haveFromRoot = false;
    // Drawn from one counter for all objects on the thread, so a different parent cannot show the
    // same version as the old one.
    c.version = ++g_layoutVersion;
    return c;
}

Vec2 GameObject::size() const {
    return Layout().size;
}

void GameObject::SetSize(Vec2 s) {
    Vec2 ps = parent_ != nullptr
                  ? parent_->size()
                  : (engine_ != nullptr ? engine_->screenSize() : Vec2{kReferenceCanvasWidth, kCanvasHeight});
    // Solves the size formula of Layout() for sizeDelta: 780 wide in a parent of 800 with anchors
    // 0 to 1 gives -20.
    rect.sizeDelta = s - (rect.anchorMax - rect.anchorMin) * ps;
}

Rect GameObject::localRect() const {
    Vec2 s = size();
    return {-s.x * rect.pivot.x, -s.y * rect.pivot.y, s.x, s.y};
}

Vec2 GameObject::localPosition() const {
    return Layout().localPosition;
}

void GameObject::SetLocalPosition(Vec2 p) {
    // The local position is the anchor point plus anchoredPosition, so adding the difference lands
    // exactly on the target without working out the anchors.
    rect.anchoredPosition += p - localPosition();
}

Affine GameObject::localToRoot() const {
    return Layout().toRoot;
}

Vec2 GameObject::position() const {
    return parent_ != nullptr ? parent_->LocalToRoot(localPosition()) : localPosition();
}

void GameObject::SetPosition(Vec2 rootPos) {
    Vec2 inParent = parent_ != nullptr ? parent_->RootToLocal(rootPos) : rootPos;
    SetLocalPosition(inParent);
}

Vec2 GameObject::lossyScale() const {
    Vec2 s = rect.localScale;
    // Multiplies the scales per axis and leaves rotation out.
    for (const GameObject* o = parent_; o != nullptr; o = o->parent_) s = s * o->rect.localScale;
    return s;
}

Vec2 GameObject::RootToLocal(Vec2 rootPos) const {
    LayoutCache& c = Layout();
    // The inverse is made on first use and kept until Layout() rebuilds the transform.
    if (!c.haveFromRoot) {
        c.fromRoot = c.toRoot.Inverse();
        c.haveFromRoot = true;
    }
    return c.fromRoot.Apply(rootPos);
}

}  // namespace platform
