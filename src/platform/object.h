#pragma once
// Scene objects and components.
//
// A GameObject has a name, a tag, an active flag, ordered children and a layout rectangle
// (anchors, anchored position, size, pivot, scale, rotation: positions are in canvas units, y
// upward, the root space centred on the screen). It carries Components, which get the hooks
// Awake, OnEnable, Start, Update, OnDisable and OnDestroy. Destroy is deferred to the end of the
// frame; Ref<T> is a weak reference that reads null once its target has been destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace platform {

/// One per component type: its address tells the exact type of a component made by AddComponent,
/// cheaper to compare than a type_info (whose comparison compares the names' text).
template <class T>
inline constexpr char kComponentTypeTag = 0;

class Engine;
class Scene;
class GameObject;
class Component;
struct PointerEventData;

/// Base of scene objects and components: what a weak reference can point at.
class Object : public std::enable_shared_from_this<Object> {
  public:
    virtual ~Object() = default;
    /// True once Destroy was called on it (it still exists until the end of the frame).
    bool destroyRequested() const { return destroyRequested_; }

  protected:
    friend class Engine;
    friend class GameObject;
    bool destroyRequested_ = false;
    bool destroyed_ = false;
};

/// A weak reference to a scene object or component: null once the target is destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {  // NOLINT: implicit on purpose, like assigning an engine reference
        if (p != nullptr) {
            weak_ = std::static_pointer_cast<Object>(p->shared_from_this());
            raw_ = p;
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    T* get() const { return weak_.expired() ? nullptr : raw_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        weak_.reset();
        raw_ = nullptr;
    }

  private:
    std::weak_ptr<Object> weak_;
    T* raw_ = nullptr;
};

/// Pointer events a component can handle (bits of Component::PointerEventMask).
enum PointerEventBits : uint32_t {
    kPointerDown = 1u << 0,
    kPointerUp = 1u << 1,
    kPointerClick = 1u << 2,
    kBeginDrag = 1u << 3,
    kDrag = 1u << 4,
    kEndDrag = 1u << 5,
    kScroll = 1u << 6,  // the mouse wheel over it
};

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    /// Enabled, on an object that is active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const;

    /// Starts a routine on this component: it runs at once up to its first wait and dies with
    /// the component.
    RoutineHandle StartRoutine(Routine r);
    /// Starts again a routine stopped with StopRoutine; it continues where it stopped.
    void StartRoutine(const RoutineHandle& h);
    /// Stops a routine where it is (it keeps its place and the rest of its wait).
    void StopRoutine(const RoutineHandle& h);
    /// Ends every routine of this component for good.
    void StopAllRoutines();

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    /// NOTE: the base's Update tells the engine that this component has none, so that the frame
    /// skips it from then on.
    virtual void Update() { updates_ = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    /// Application pause (true) and resume (false) notices.
    virtual void OnApplicationPause(bool /*paused*/) {}

    // Pointer events (see PointerEventMask).
    virtual uint32_t PointerEventMask() const { return 0; }
    virtual void OnPointerDown(PointerEventData&) {}
    virtual void OnPointerUp(PointerEventData&) {}
    virtual void OnPointerClick(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData&) {}
    virtual void OnEndDrag(PointerEventData&) {}
    /// The mouse wheel over the object (or one below it without a wheel handler of its own):
    /// `delta` in wheel steps, x to the right and y away from the player (scrolling up).
    virtual void OnScroll(PointerEventData&, Vec2 /*delta*/) {}
    /// Text typed while this component has the keyboard focus (input fields).
    virtual void OnTextInput(std::string_view /*utf8*/) {}
    /// Text being composed by the input method (not yet committed).
    virtual void OnTextEditing(std::string_view /*utf8*/) {}
    /// Keys while focused: "Backspace", "Return", "Left", "Right", "Escape" (the others go to the
    /// engine's key handlers).
    virtual void OnKey(std::string_view /*key*/) {}

    /// True when this component takes a pointer hit at that root-space point (graphics with a
    /// raycast target, colliders).
    virtual bool RaycastHit(Vec2 /*rootPos*/) const { return false; }
    /// True when the object's children are clipped to its rectangle (scroll views, masks).
    virtual bool ClipsChildren() const { return false; }

    template <class T>
    T* GetComponent() const;

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    uint64_t creationOrder_ = 0;
    bool updates_ = true;
    const char* typeTag_ = nullptr;  // &kComponentTypeTag<exact type>, set by AddComponent
    std::vector<std::weak_ptr<RoutineThread>> routines_;
};

/// Layout rectangle of an object, as in the usual UI engines: the anchors are fractions of the
/// parent's rectangle; the pivot is a fraction of the object's own.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 localScale{1, 1};
    float localRotation = 0;  // degrees, counter-clockwise
    bool operator==(const RectTransform&) const = default;
};

class GameObject : public Object {
  public:
    explicit GameObject(std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    /// The template this object was made from ("Common/Dialog/BasicDialog"), or "" for an object
    /// that was not instantiated from a template.
    std::string templatePath;
    RectTransform rect;

    Engine& engine() const;
    Scene* scene() const { return scene_; }
    /// The object's number in its engine, counted from 1 in the order objects are made; never
    /// reused, so it tells objects apart where a memory address would not (0: made outside an
    /// engine).
    uint64_t id() const { return id_; }

    // Activity.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Hierarchy.
    GameObject* parent() const { return parent_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const;
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    /// Moves this object under `newParent` (nullptr: a root of its scene), last among its siblings.
    /// With worldPositionStays the object keeps its place on the screen.
    void SetParent(GameObject* newParent, bool worldPositionStays = false);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    /// A descendant by name, or by a path of names separated by '/' ("Panel/Score").
    GameObject* FindChild(std::string_view path) const;
    bool IsChildOf(const GameObject* ancestor) const;

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        c->typeTag_ = &kComponentTypeTag<T>;
        Attach(c);
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        // NOTE: a final type is found by its exact type, which is cheaper to ask than a cast (the
        // walks of every frame ask for canvases and colliders on every object): by the tag that
        // AddComponent gave the component, else by its type_info.
        if constexpr (std::is_final_v<T>) {
            for (const auto& c : components_) {
                const Component& component = *c;
                const bool exact = c->typeTag_ != nullptr ? c->typeTag_ == &kComponentTypeTag<T>
                                                          : typeid(component) == typeid(T);
                if (exact && !c->destroyRequested_) return static_cast<T*>(c.get());
            }
            return nullptr;
        } else {
            for (const auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroyRequested_) return t;
            return nullptr;
        }
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (T* t = GetComponent<T>(); t != nullptr && (includeInactive || activeInHierarchy())) return t;
        for (const auto& ch : children_) {
            if (!includeInactive && !ch->activeSelf()) continue;
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o != nullptr; o = o->parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // Layout. Positions are in canvas units.
    /// The rectangle in this object's own space (origin at its pivot).
    Rect localRect() const;
    /// Position of the pivot in the parent's space (origin at the parent's pivot).
    Vec2 localPosition() const;
    void SetLocalPosition(Vec2 p);
    /// The object's rectangle size after its anchors.
    Vec2 size() const;
    void SetSize(Vec2 s);  // sets sizeDelta so that size() == s
    /// Local-to-root transform (root space: the screen canvas, origin at its centre).
    Affine localToRoot() const;
    /// Pivot position in root (screen canvas) space.
    Vec2 position() const;
    void SetPosition(Vec2 rootPos);
    /// Pivot position in world units (canvas / 64).
    Vec2 worldPosition() const { return position() / kCanvasUnitsPerWorldUnit; }
    void SetWorldPosition(Vec2 w) { SetPosition(w * kCanvasUnitsPerWorldUnit); }
    Vec2 lossyScale() const;
    /// Converts between root (screen canvas) space and this object's own space.
    Vec2 RootToLocal(Vec2 rootPos) const;
    Vec2 LocalToRoot(Vec2 localPos) const { return localToRoot().Apply(localPos); }
    /// A number that changes whenever the layout of this object or of a parent changes.
    uint64_t layoutVersion() const { return Layout().version; }
    /// Index of this object in the drawing order (set when the frame is drawn or hit-tested).
    uint64_t drawOrder() const { return drawOrder_; }

  private:
    friend class Engine;
    friend class Component;
    friend class Scene;
    void Attach(std::shared_ptr<Component> c);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !active_) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroyRequested_) out.push_back(t);
        for (const auto& ch : children_) ch->CollectInChildren<T>(out, includeInactive);
    }
    void PropagateActive(bool nowActive, bool isRoot = true);

    // NOTE: `rect` is a public field that game code writes directly, so the cached layout is
    // checked against a copy of the rectangle it was made from (and the parent's cache version)
    // on each use instead of being invalidated by setters. The figures are computed exactly as
    // without the cache.
    struct LayoutCache {
        RectTransform rect;
        const GameObject* parent = nullptr;
        uint64_t parentVersion = 0;
        Vec2 parentSize, parentPivot;
        Vec2 size, localPosition;
        Affine toRoot;
        Affine fromRoot;
        bool haveFromRoot = false;
        uint64_t version = 0;  // 0: nothing cached yet
        uint64_t pass = 0;     // the engine's layout pass in which it was last checked (LayoutPass)
        uint64_t pin = 0;      // the engine's layout pin that holds it (LayoutPin)
    };
    friend class LayoutPin;
    LayoutCache& Layout() const;
    mutable LayoutCache layout_;

    Engine* engine_ = nullptr;
    Scene* scene_ = nullptr;
    uint64_t id_ = 0;
    GameObject* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    bool active_ = true;
    // activeInHierarchy() as of the engine's hierarchy epoch (which every change of an active flag,
    // a parent or a destroyed flag moves on); 0: not known.
    mutable uint64_t activeEpoch_ = 0;
    mutable bool activeCached_ = false;
    bool ComputeActiveInHierarchy() const;
    uint64_t drawOrder_ = 0;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_ != nullptr ? gameObject_->GetComponent<T>() : nullptr;
}

}  // namespace platform
