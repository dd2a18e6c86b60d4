#pragma once
// The engine: scenes, templates, scene objects, time and the frame.
//
// One frame (Engine::Step), always in this order, on one thread:
//   1. platform notices (application pause and resume) to every component;
//   2. scenes whose loading was requested are built (and report loaded);
//   3. queued pointer and keyboard events are dispatched to their handlers;
//   4. Start of components that became active since the last frame;
//   5. Update of every active component, in creation order;
//   6. routines whose wait is over, in start order;
//   7. deferred destruction, then scene unloading;
//   8. drawing (the backend's render hook);
//   9. end-of-frame routines;
//  10. time advance (time += deltaTime, frameCount += 1).
// deltaTime is the fixed step (1/60 s) times the time scale; unscaledDeltaTime is the fixed step.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace platform {

class PhysicsWorld;

struct GameTime {
    float fixedStep = 1.0f / 60.0f;
    float timeScale = 1.0f;
    float deltaTime = 1.0f / 60.0f;
    float unscaledDeltaTime = 1.0f / 60.0f;
    double time = 0;
    double unscaledTime = 0;
    int64_t frameCount = 0;
};

class Scene {
  public:
    explicit Scene(std::string n) : name(std::move(n)) {}
    std::string name;
    bool isLoaded() const { return loaded_; }
    const std::vector<std::shared_ptr<GameObject>>& rootObjects() const { return roots_; }
    GameObject* FindRoot(std::string_view rootName) const;

    /// From the scene's builder (or one of its steps): `step` builds more of the scene in the next
    /// frame's loading phase, steps one a frame in the order given, so that a large scene is built
    /// in parts no frame of which is long. Until the last step has run the scene is not loaded
    /// (not drawn, hit or found) and the components made for it sleep; the frame after the last
    /// step wakes them (Awake, OnEnable, in creation order), reports the scene loaded and starts
    /// them. Outside a frame (Engine::BuildRequestedScenes) the steps run at once.
    void BuildLater(std::function<void()> step);
    /// True while steps of the scene's build wait for their frames.
    bool buildingInSteps() const { return inSteps_; }

  private:
    friend class Engine;
    friend class GameObject;
    std::vector<std::shared_ptr<GameObject>> roots_;
    bool loaded_ = false;
    bool unloadRequested_ = false;
    bool builderRan_ = false;
    bool inSteps_ = false;
    std::vector<std::function<void()>> steps_;
    size_t nextStep_ = 0;
    std::vector<std::weak_ptr<Component>> sleeping_;  // made by the build, woken at its end
};

/// While one lives, the engine's own walk or query that it guards promises that no object's
/// rectangle changes (it runs no game code): each object's cached layout is checked once in it
/// instead of on every use, and gives the same figures.
class LayoutPass {
  public:
    explicit LayoutPass(Engine& engine);
    ~LayoutPass();
    LayoutPass(const LayoutPass&) = delete;
    LayoutPass& operator=(const LayoutPass&) = delete;

  private:
    Engine& engine_;
    bool outermost_ = false;
};

/// While one lives, the game promises that neither the rectangle of `object` nor that of any of its
/// parents changes (nor their parents): their cached layouts are taken as they are. For a loop over
/// the children of one object that moves only them. A pin inside another does nothing.
class LayoutPin {
  public:
    explicit LayoutPin(GameObject* object);
    ~LayoutPin();
    LayoutPin(const LayoutPin&) = delete;
    LayoutPin& operator=(const LayoutPin&) = delete;

  private:
    Engine* engine_ = nullptr;
};

/// Builds a scene's objects (its layout) when the scene loads.
using SceneBuilder = std::function<void(Scene&)>;
/// Fills a template's root object (already named after the template + "(Clone)") with its
/// components and children.
using TemplateBuilder = std::function<void(GameObject& root)>;

/// A named object factory: a resource path such as "Common/Dialog/BasicDialog" or a name such as
/// "Flower_Blue". Copies made from it are named after its last path segment + "(Clone)".
class Template {
  public:
    Template() = default;
    Template(std::string path, std::shared_ptr<const TemplateBuilder> b);
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    explicit operator bool() const { return static_cast<bool>(builder_); }
    const TemplateBuilder* builder() const { return builder_.get(); }

  private:
    std::string path_;
    std::string name_;
    std::shared_ptr<const TemplateBuilder> builder_;
};

/// The state of the one pointer (the finger) during event dispatch.
struct PointerEventData {
    Vec2 position;                  // root canvas space
    Vec2 delta;                     // since the last event
    Vec2 pressPosition;             // where the pointer went down
    Ref<GameObject> currentTarget;  // object under the pointer (topmost hit)
    Ref<GameObject> pointerPress;   // object that received the down
    Ref<GameObject> pointerDrag;    // object that receives the drag
    bool dragging = false;
    bool eligibleForClick = false;
    bool used = false;
};

/// The part of an output of `width` x `height` pixels the picture takes: all of it, unless the
/// output is wider than 9:16 (bars at the sides) or narrower than 9:21 (bars above and below); the
/// picture keeps its proportions, centred.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};
PixelRect PictureRect(int width, int height);
/// The widest and the narrowest proportions (width / height) of the picture.
inline constexpr float kWidestPicture = 9.0f / 16.0f;
inline constexpr float kNarrowestPicture = 9.0f / 21.0f;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of this thread (the last one constructed on it and still alive).
    static Engine& Current();
    static bool HasCurrent();

    // Registration.
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const;
    void RegisterTemplate(const std::string& path, TemplateBuilder builder);
    /// The template of that path, or an empty one (logged) when none is registered.
    Template FindTemplate(const std::string& path) const;
    bool HasTemplate(const std::string& path) const;

    // Scenes.
    /// Requests loading `name` beside the loaded scenes; it is built at the start of the next frame
    /// and then reports isLoaded(). An unregistered name is logged and gives nullptr.
    Scene* LoadSceneAdditive(const std::string& name);
    /// Builds at once, outside a frame, the scenes whose loading was requested, as the next frame's
    /// loading phase would: the program's start builds its first scenes before the first frame,
    /// which then only starts them.
    void BuildRequestedScenes();
    /// Requests unloading; the scene's objects are destroyed in this frame's destruction phase.
    void UnloadScene(Scene* scene);
    Scene* GetSceneByName(std::string_view name) const;
    Scene* activeScene() const { return active_; }
    void SetActiveScene(Scene* scene);
    std::vector<Scene*> loadedScenes() const;
    /// Loaded scenes and scenes whose loading is requested, not those being unloaded.
    std::vector<Scene*> AllScenes() const;

    // Objects.
    /// A new empty object under `parent`, or a root of `scene` (default: the scene being built, else
    /// the active scene).
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr, Scene* scene = nullptr);
    /// A copy of the template under `parent` (or a root of the active scene).
    GameObject* Instantiate(const Template& tmpl, GameObject* parent = nullptr);
    GameObject* Instantiate(const std::string& templatePath, GameObject* parent = nullptr) {
        return Instantiate(FindTemplate(templatePath), parent);
    }
    /// Deferred destruction of an object (with its children) or a component.
    void Destroy(Object* o);
    void Destroy(const Ref<GameObject>& o) { Destroy(o.get()); }
    /// The first active object of that name (or path "Root/Child") in any loaded scene.
    GameObject* Find(std::string_view nameOrPath) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    /// Every active component of that type, in creation order.
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (const auto& w : components_)
            if (auto c = w.lock())
                if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->isActiveAndEnabled())
                    out.push_back(t);
        return out;
    }

    /// The first component of exactly type T (not of a type made from it), in creation order, whose
    /// object is active in a loaded scene; nullptr when there is none. For the components a game
    /// has one of (the resident managers): they are found by their type, not by the name of the
    /// object that carries them. Components are indexed by type, so this costs no walk of them all.
    template <class T>
    T* FindObjectOfType() {
        return static_cast<T*>(FirstOfType(std::type_index(typeid(T))));
    }

    /// While a build is open, Awake and OnEnable of new components wait for EndBuild (a template's
    /// or scene's builder fills public fields before the component wakes).
    void BeginBuild();
    void EndBuild();

    // Time.
    GameTime& time() { return time_; }
    const GameTime& time() const { return time_; }
    void SetTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }

    // The frame.
    void Step();
    /// Called in the drawing phase of each frame.
    std::function<void()> onRender;
    Scheduler& scheduler() { return scheduler_; }
    /// The sound output (the desktop device or the silent clock); the engine advances it by the
    /// frame time at the end of each frame. Without one set, a silent clock is used.
    void SetAudioDevice(std::shared_ptr<AudioDevice> device);
    AudioDevice& audioDevice() { return *audio_; }
    AudioMixer audioMixer() const { return audio_->mixer(); }
    PhysicsWorld& physics() { return *physics_; }

    // Notices and input, queued and dispatched in the next frame.
    void NotifyPause(bool paused);
    void PointerDown(Vec2 rootPos);
    void PointerMove(Vec2 rootPos);
    void PointerUp(Vec2 rootPos);
    enum class PointerKind { Down, Move, Up };
    /// Live pointer input (the three above) passes through this, when set, before it is queued:
    /// the play snaps it to its record's grid and records it.
    std::function<Vec2(PointerKind, Vec2)> pointerTap;
    /// Queues a pointer event past the tap (a replayed one).
    void QueuePointer(PointerKind kind, Vec2 rootPos);
    void TextInput(std::string utf8);
    void TextEditing(std::string utf8);
    void Key(std::string key);
    /// The mouse wheel at a point: to the scroll handler of the topmost object there (or of its
    /// nearest ancestor that has one). `delta` in wheel steps, y > 0 away from the player.
    void PointerWheel(Vec2 rootPos, Vec2 delta);
    /// A key that no focused field takes ("Escape" with no field focused, "FullScreen") goes to
    /// these, in the order they were added, until one takes it (returns true). The id removes it.
    int AddKeyHandler(std::function<bool(std::string_view key)> handler);
    void RemoveKeyHandler(int id);
    bool pointerPressed() const { return pressed_; }
    Vec2 pointerPosition() const { return pointer_.position; }
    /// Every object under the point that takes pointer hits, topmost first.
    std::vector<GameObject*> RaycastAll(Vec2 rootPos);
    /// Distance in canvas units the pointer must move before a drag begins.
    float dragThreshold = 5.0f;
    /// The component that receives typed text (an input field), or none.
    void SetKeyboardFocus(Component* c);
    Component* keyboardFocus() const { return focus_.get(); }

    // Screen.
    /// The root canvas: 640 units high, as wide as the picture's aspect gives (PictureRect); on a
    /// picture narrower than 360 x 640, 360 units wide and as high as the aspect gives.
    Vec2 screenSize() const { return screen_; }
    void SetScreenPixels(int width, int height);
    /// Screen pixels per canvas unit (1 until the backend tells the screen's size).
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    struct Pixels {
        int x = 0, y = 0;
    };
    /// The size last given to SetScreenPixels (0 x 0 before).
    Pixels screenPixels() const { return pixels_; }
    /// Visits active objects in drawing order with the clip rectangle and alpha inherited from
    /// their ancestors (also assigns drawOrder()).
    struct DrawVisit {
        GameObject* object;
        Rect clip;
        bool clipped;
        float alpha;
        bool blocksRaycasts;
        bool interactable;
        int sortingOrder;
    };
    const std::vector<DrawVisit>& BuildDrawOrder();

    /// Asks the drawing backend to get the art of `root` and everything under it ready while it is
    /// still hidden: its pictures are rasterised and its texts rendered a little each drawn frame,
    /// so that the frame that first shows it (a result panel, say) does not do it all at once.
    /// With `scales`, it is got ready as drawn with each of them as the root's own scale instead
    /// (a banner that grows in is drawn at a new size each frame of its appearing).
    void PrepareArt(GameObject* root, std::vector<float> scales = {});
    /// The roots PrepareArt was given that still exist.
    std::vector<GameObject*> artToPrepare();
    /// The scales PrepareArt was given for `root` (empty: as it is).
    std::vector<float> artScales(const GameObject* root) const;

    /// Destroys every scene and object (end of the run, tests).
    void Shutdown();

    /// The one object of type T that belongs to this engine, made on first use and destroyed with
    /// the engine: the game keeps its state that lives for the whole run here (never in statics),
    /// so a new engine starts clean.
    template <class T>
    T& Service() {
        std::shared_ptr<void>& slot = services_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    size_t componentCount() const { return components_.size(); }

  private:
    friend class GameObject;
    friend class Component;
    friend class LayoutPass;
    friend class LayoutPin;
    /// Moves the hierarchy epoch on: an active flag, a parent or a destroyed flag changed.
    void HierarchyChanged() { ++hierarchyEpoch_; }
    void RegisterComponent(const std::shared_ptr<Component>& c);
    Component* FirstOfType(std::type_index type);
    void WakeComponent(Component* c);
    void DispatchPointer();
    void DestroyNow(GameObject* o);
    void DestroyComponentNow(Component* c);
    void RunDestructionPhase();
    void DrainDestroyQueue();
    /// One unit of each requested scene's build (all of them with `atOnce`).
    void BuildPendingScenes(bool atOnce = false);
    /// Runs one part of a scene's build (the builder or a step) with its new components asleep.
    void RunBuildPart(Scene* s, const std::function<void()>& part);
    /// Wakes the components the scene's build made and reports it loaded.
    void FinishBuild(Scene* s);
    GameObject* HandlerFor(GameObject* from, uint32_t bit) const;
    void SendEvent(GameObject* target, uint32_t bit, PointerEventData& e);

    // NOTE: first, so that the services outlive every scene and component.
    std::map<std::type_index, std::shared_ptr<void>> services_;
    std::map<std::string, SceneBuilder> sceneBuilders_;
    std::map<std::string, std::shared_ptr<const TemplateBuilder>> templates_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* active_ = nullptr;
    Scene* building_ = nullptr;
    std::vector<std::weak_ptr<Component>> components_;
    /// Beside components_: false once a component showed it has no Update of its own.
    std::vector<bool> updates_;
    /// The components not started yet, in creation order (started and expired ones are dropped
    /// after each Start phase): the phase looks at these instead of at every component.
    std::vector<std::weak_ptr<Component>> unstarted_;
    uint64_t hierarchyEpoch_ = 1;
    uint64_t layoutPass_ = 0;  // the open LayoutPass (0: none)
    uint64_t layoutPasses_ = 0;
    uint64_t layoutPin_ = 0;  // the open LayoutPin (0: none)
    uint64_t layoutPins_ = 0;
    // The same components by their exact type, in creation order (expired ones dropped on lookup).
    std::map<std::type_index, std::vector<std::weak_ptr<Component>>> componentsByType_;
    uint64_t nextComponentOrder_ = 0;
    uint64_t nextObjectId_ = 0;
    int buildDepth_ = 0;
    std::vector<std::weak_ptr<Component>> pendingWake_;
    std::vector<Ref<Object>> destroyQueue_;
    GameTime time_;
    Scheduler scheduler_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::shared_ptr<AudioDevice> audio_;

    struct InputEvent {
        enum Kind { Down, Move, Up, Text, Editing, KeyPress, Wheel } kind;
        Vec2 pos;
        std::string text;
        Vec2 delta{0, 0};
    };
    std::vector<std::pair<int, std::function<bool(std::string_view)>>> keyHandlers_;
    int nextKeyHandler_ = 1;
    std::vector<InputEvent> input_;
    std::vector<bool> pauseNotices_;
    PointerEventData pointer_;
    bool pressed_ = false;
    Ref<Component> focus_;
    Vec2 screen_{kReferenceCanvasWidth, kCanvasHeight};
    float pixelsPerUnit_ = 1;
    Pixels pixels_;
    std::vector<DrawVisit> drawOrder_;
    std::vector<Ref<GameObject>> artToPrepare_;
    std::vector<std::vector<float>> artScales_;  // beside artToPrepare_
    Engine* previous_ = nullptr;
};

/// Shorthands for game code, on the current engine.
inline Engine& Game() {
    return Engine::Current();
}
inline const GameTime& Time() {
    return Engine::Current().time();
}
inline GameObject* Find(std::string_view name) {
    return Engine::Current().Find(name);
}
/// The current engine's first active component of exactly type T (a resident manager).
template <class T>
T* FindObjectOfType() {
    return Engine::Current().FindObjectOfType<T>();
}
inline void Destroy(Object* o) {
    Engine::Current().Destroy(o);
}
inline GameObject* Instantiate(const Template& t, GameObject* parent = nullptr) {
    return Engine::Current().Instantiate(t, parent);
}

}  // namespace platform
