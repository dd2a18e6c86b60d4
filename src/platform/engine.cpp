/*
 * Runs the game's object world one fixed frame at a time: it owns the scenes, which own trees of
 * objects and components, and calls the components' hooks in a fixed order. Requests are queued
 * rather than done at once: scene loads, destruction, input and pause notices wait for their phase
 * in Step. New components are woken when the outermost build ends, or when a scene built in steps
 * has finished, then started and updated by later phases. Component lists hold weak references, so
 * dead entries must be skipped and are swept out in the destruction phase. BuildDrawOrder gives
 * one back-to-front order that hit tests read in reverse.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/silent_audio.h"
#include "platform/ui.h"
#include "platform/write_behind.h"

namespace platform {
namespace {
// NOTE: one per thread, so that engines on worker threads (the server's verifier) never meet.
thread_local Engine* g_current = nullptr;

// "ui/menu/Button" gives "Button"; a path without a slash comes back whole, and one that ends in a
// slash gives an empty name.
std::string LastSegment(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// The first accepted step sets inSteps_, which keeps the scene unloaded after its builder returns
// and makes WakeComponent put its components to sleep. A running step may add more steps, because
// the step count is read again each time. Once the scene is loaded, further steps are ignored.
void Scene::BuildLater(std::function<void()> step) {
    if (!step || loaded_) return;
    steps_.push_back(std::move(step));
    inSteps_ = true;
}

GameObject* Scene::FindRoot(std::string_view rootName) const {
    for (const auto& r : roots_)
        if (r->name == rootName && !r->destroyed_) return r.get();
    return nullptr;
}

// name_ reads path_ and not the parameter, which has already been moved from, so path_ must stay
// declared before name_ in the class.
Template::Template(std::string path, std::shared_ptr<const TemplateBuilder> b)
    : path_(std::move(path)), name_(LastSegment(path_)), builder_(std::move(b)) {}

// previous_ takes the old g_current before the body replaces it, so engines on one thread can
// nest. The scheduler starts on frame -1 in line with Step, which leaves it one frame behind the
// coming one.
Engine::Engine() : physics_(std::make_unique<PhysicsWorld>(*this)), previous_(g_current) {
    g_current = this;
    scheduler_.SetCurrentFrame(-1);
    audio_ = std::make_shared<SilentAudioDevice>();
}

// Null means silence: a silent device takes its place, so audio_ is not null and Step can update
// it without a check.
void Engine::SetAudioDevice(std::shared_ptr<AudioDevice> device) {
    audio_ = device ? std::move(device) : std::make_shared<SilentAudioDevice>();
}

// Shutdown comes first because the OnDestroy hooks it runs may call Current() and must still find
// this engine. After that the engine that was current before takes over again.
Engine::~Engine() {
    Shutdown();
    if (g_current == this) g_current = previous_;
}

// Returns a reference, so there is no "none" to give back: without an engine on this thread the
// process is aborted. Code that may run without one asks HasCurrent first.
Engine& Engine::Current() {
    if (g_current == nullptr) {
        Log("fatal: no engine");
        std::abort();
    }
    return *g_current;
}

bool Engine::HasCurrent() {
    return g_current != nullptr;
}

// Registering a name again replaces its builder. The builder is looked up when the scene is built,
// not when it is requested, so a scene still waiting gets the newest one.
void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    sceneBuilders_[name] = std::move(builder);
}
bool Engine::HasScene(const std::string& name) const {
    return sceneBuilders_.count(name) != 0;
}

// The builder is shared with the Template values handed out by FindTemplate, so one found earlier
// keeps its builder even if the path is registered again.
void Engine::RegisterTemplate(const std::string& path, TemplateBuilder builder) {
    templates_[path] = std::make_shared<const TemplateBuilder>(std::move(builder));
}

bool Engine::HasTemplate(const std::string& path) const {
    return templates_.count(path) != 0;
}

Template Engine::FindTemplate(const std::string& path) const {
    auto it = templates_.find(path);
    if (it == templates_.end()) {
        Log("Template not found: " + path);
        return {};
    }
    return Template(path, it->second);
}

// ---- scenes ----

Scene* Engine::LoadSceneAdditive(const std::string& name) {
    // The name is checked here so that BuildPendingScenes can use its builder lookup without a
    // test. The returned scene is still empty: its builder runs in a later loading phase or in
    // BuildRequestedScenes.
    if (!HasScene(name)) {
        Log("Scene '" + name + "' is not registered; staying where we are");
        return nullptr;
    }
    Prefs::Save();  // a scene change is a moment to keep the settings
    scenes_.push_back(std::make_unique<Scene>(name));
    Scene* s = scenes_.back().get();
    // The first scene becomes active before it is loaded, whereas SetActiveScene accepts loaded
    // scenes only.
    if (active_ == nullptr) active_ = s;
    return s;
}

// Only a mark: the objects live on until the next destruction phase. Meanwhile GetSceneByName and
// AllScenes no longer report the scene, and if it was still waiting to be built, it is not built
// any more.
void Engine::UnloadScene(Scene* scene) {
    if (scene == nullptr) return;
    scene->unloadRequested_ = true;
    Prefs::Save();
}

Scene* Engine::GetSceneByName(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->name == name && !s->unloadRequested_) return s.get();
    return nullptr;
}

void Engine::SetActiveScene(Scene* scene) {
    if (scene != nullptr && scene->loaded_) active_ = scene;
}

// Unlike AllScenes, this leaves out scenes still being built but keeps loaded ones whose unloading
// has been requested.
std::vector<Scene*> Engine::loadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_)
        if (s->loaded_) out.push_back(s.get());
    return out;
}

std::vector<Scene*> Engine::AllScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_)
        if (!s->unloadRequested_) out.push_back(s.get());
    return out;
}

// Builds at once what Step would spread over several frames, for use between frames. With
// frameCount at 5, routines started by the builders count from frame 5, and the scheduler then
// goes back to 4.
void Engine::BuildRequestedScenes() {
    // Routines started while building count from the coming frame, as in its loading phase.
    scheduler_.SetCurrentFrame(time_.frameCount);
    BuildPendingScenes(true);
    scheduler_.SetCurrentFrame(time_.frameCount - 1);
}

// building_ makes new root objects land in this scene. It is put back only after EndBuild, because
// the Awake hooks run there and may create objects too. The old value is kept for builds that
// nest.
void Engine::RunBuildPart(Scene* s, const std::function<void()>& part) {
    Scene* prev = building_;
    building_ = s;
    BeginBuild();
    part();
    EndBuild();
    building_ = prev;
}

void Engine::FinishBuild(Scene* s) {
    // Must be cleared before the components are woken; otherwise WakeComponent would put each of
    // them straight back to sleep.
    s->inSteps_ = false;
    s->steps_.clear();
    auto sleeping = std::move(s->sleeping_);
    s->sleeping_.clear();
    // Components that died, or were disabled or deactivated while the scene was being built, are
    // passed over. loaded_ is set after this loop, so these Awake and OnEnable hooks run while
    // searches such as Find still skip the scene.
    for (auto& w : sleeping)
        if (auto c = w.lock(); c && c->gameObject_->activeInHierarchy() && c->enabled_)
            WakeComponent(c.get());
    s->loaded_ = true;
}

void Engine::BuildPendingScenes(bool atOnce) {
    // Counts by index because a builder may load another scene and grow scenes_, which would break
    // iterators. Such a scene is appended and so is reached in this same pass; s itself stays
    // valid, since the vector holds pointers.
    for (size_t i = 0; i < scenes_.size(); ++i) {
        Scene* s = scenes_[i].get();
        if (s->loaded_ || s->unloadRequested_) continue;
        if (!s->builderRan_) {
            s->builderRan_ = true;
            auto it = sceneBuilders_.find(s->name);
            RunBuildPart(s, [&] { it->second(*s); });
            // A scene built in one part is loaded in the frame that built it, as it always was.
            if (!s->inSteps_) {
                s->loaded_ = true;
                continue;
            }
            // Spreads the work over frames. With three steps, the builder runs in frame 1, the
            // steps in frames 2, 3 and 4, and the components wake in frame 5. With atOnce, the
            // loop below does all of it now.
            if (!atOnce) continue;
        }
        // A scene built in steps: one step a frame, then a frame that wakes it.
        do {
            if (s->nextStep_ < s->steps_.size()) {
                // The step is moved out and the counter raised before it runs, because it may call
                // BuildLater and make steps_ reallocate under it.
                std::function<void()> step = std::move(s->steps_[s->nextStep_++]);
                RunBuildPart(s, step);
            } else {
                FinishBuild(s);
            }
        } while (atOnce && !s->loaded_ && !s->unloadRequested_);
    }
}

// ---- objects ----

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent, Scene* scene) {
    auto o = std::make_shared<GameObject>(name);
    o->engine_ = this;
    o->id_ = ++nextObjectId_;
    // A parent decides the scene, and the scene argument is then ignored. The parent's child list
    // or the scene's root list owns the object; the returned pointer owns nothing.
    if (parent != nullptr) {
        o->parent_ = parent;
        o->scene_ = parent->scene_;
        parent->children_.push_back(o);
    } else {
        // The scene asked for comes first, then the one being built, then the active one. If there
        // is none at all, an "Untitled" scene is made and marked loaded at once, so the loading
        // phase does not look for a builder for it.
        Scene* s = scene != nullptr ? scene : (building_ != nullptr ? building_ : active_);
        if (s == nullptr) {
            scenes_.push_back(std::make_unique<Scene>("Untitled"));
            s = scenes_.back().get();
            s->loaded_ = true;
            active_ = s;
        }
        o->scene_ = s;
        s->roots_.push_back(o);
    }
    return o.get();
}

// The build bracket holds back Awake and OnEnable until the builder has put the whole tree
// together. Inside another build they wait for the outer one to end, so the returned object may
// not be awake yet. An empty template gives null.
GameObject* Engine::Instantiate(const Template& tmpl, GameObject* parent) {
    if (!tmpl) return nullptr;
    BeginBuild();
    GameObject* root = CreateObject(tmpl.name() + "(Clone)", parent);
    root->templatePath = tmpl.path();
    (*tmpl.builder())(*root);
    EndBuild();
    return root;
}

void Engine::RegisterComponent(const std::shared_ptr<Component>& c) {
    c->creationOrder_ = nextComponentOrder_++;
    // components_ and updates_ are parallel lists: entry i of one belongs to entry i of the other,
    // so they must grow and shrink together.
    components_.push_back(c);
    updates_.push_back(true);
    unstarted_.push_back(c);
    const Component& component = *c;
    // typeid on the reference gives the object's real class, so FirstOfType finds a component by
    // its exact class and not by a base class.
    componentsByType_[std::type_index(typeid(component))].push_back(c);
    // Inside a build the component waits for EndBuild, when its neighbours exist too. Outside one,
    // its Awake and OnEnable run before this returns, if it is enabled and its object is active.
    if (buildDepth_ > 0) {
        pendingWake_.push_back(c);
    } else if (c->gameObject_->activeInHierarchy() && c->enabled_) {
        WakeComponent(c.get());
    }
}

void Engine::WakeComponent(Component* c) {
    if (c->destroyRequested_) return;
    // The components of a scene built in steps sleep until its last step has run.
    if (Scene* s = c->gameObject_->scene_; s != nullptr && s->inSteps_ && !s->loaded_) {
        s->sleeping_.push_back(std::static_pointer_cast<Component>(c->shared_from_this()));
        return;
    }
    // The flag is set before the hook, so a wake-up that comes in from within Awake cannot run it
    // a second time.
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    // Tested afresh because Awake may have disabled, deactivated or destroyed the component.
    // enabledCalled_ also tells DestroyComponentNow whether an OnDisable is owed.
    if (c->enabled_ && !c->enabledCalled_ && c->gameObject_->activeInHierarchy() && !c->destroyRequested_) {
        c->enabledCalled_ = true;
        c->OnEnable();
    }
}

void Engine::BeginBuild() {
    ++buildDepth_;
}

// Only the outermost end wakes anything: a template made inside a scene build takes the depth from
// 2 to 1 and returns here. The list is moved out first because an Awake hook may start a build of
// its own, which fills and drains pendingWake_ again.
void Engine::EndBuild() {
    if (--buildDepth_ > 0) return;
    auto pending = std::move(pendingWake_);
    pendingWake_.clear();
    for (auto& w : pending)
        if (auto c = w.lock(); c && c->gameObject_->activeInHierarchy() && c->enabled_)
            WakeComponent(c.get());
}

// Marks now and destroys later. The marks cover the whole tree below an object, so its components
// are refused by FirstOfType and WakeComponent at once. A second request for something already
// marked does nothing.
void Engine::Destroy(Object* o) {
    if (o == nullptr || o->destroyRequested_) return;
    std::function<void(GameObject*)> mark = [&](GameObject* g) {
        g->destroyRequested_ = true;
        for (auto& c : g->components_) c->destroyRequested_ = true;
        for (auto& ch : g->children_) mark(ch.get());
    };
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        // Hooks see the object as it is; it only reads as destroyed at the end of the frame.
        destroyQueue_.emplace_back(g);
        mark(g);
    } else {
        destroyQueue_.emplace_back(o);
        o->destroyRequested_ = true;
    }
}

// Each closing hook runs only if its opening one did, so a component that was never awake gets
// neither. Routines are stopped after the hooks, which also ends those a hook has just started.
// Taking the component out of its owner's list is left to the caller.
void Engine::DestroyComponentNow(Component* c) {
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
    c->StopAllRoutines();
    if (focus_.get() == c) focus_.reset();
    c->destroyed_ = true;
}

void Engine::DestroyNow(GameObject* o) {
    if (o->destroyed_) return;
    // Children first, so a parent's OnDestroy may still look at nothing that is half gone.
    auto kids = o->children_;
    for (auto& ch : kids) {
        ch->destroyRequested_ = true;
        DestroyNow(ch.get());
    }
    // Copied, as the children were, because the hooks may change the list while it is being
    // walked; the copies also keep the components alive until the end.
    auto comps = o->components_;
    for (auto& c : comps) {
        c->destroyRequested_ = true;
        DestroyComponentNow(c.get());
    }
    o->destroyed_ = true;
    HierarchyChanged();
    // Holds the object through the rest of the function: the erase below may drop the last other
    // reference, and the object's own lists are still cleared after it.
    std::shared_ptr<GameObject> keep = std::static_pointer_cast<GameObject>(o->shared_from_this());
    if (o->parent_ != nullptr) {
        std::erase(o->parent_->children_, keep);
    } else if (o->scene_ != nullptr) {
        std::erase(o->scene_->roots_, keep);
    }
    o->children_.clear();
    o->components_.clear();
}

void Engine::DrainDestroyQueue() {
    // Destruction may request more destruction (OnDestroy hooks); loop until the queue is empty.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : queue) {
            Object* o = r.get();
            // A queued child may already have gone with its parent earlier in the same queue; its
            // reference is then null or the object is marked destroyed.
            if (o == nullptr || o->destroyed_) continue;
            if (auto* g = dynamic_cast<GameObject*>(o)) {
                DestroyNow(g);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DestroyComponentNow(c);
                if (GameObject* owner = c->gameObject_) {
                    // This erase may free the component, so c must not be used after it.
                    std::erase_if(owner->components_,
                                  [c](const std::shared_ptr<Component>& p) { return p.get() == c; });
                }
            }
        }
    }
}

void Engine::RunDestructionPhase() {
    DrainDestroyQueue();
    // Scene unloading.
    for (size_t i = 0; i < scenes_.size();) {
        Scene* s = scenes_[i].get();
        if (!s->unloadRequested_) {
            ++i;
            continue;
        }
        // Works on a copy because DestroyNow takes each object out of roots_.
        auto roots = s->roots_;
        for (auto& r : roots) {
            r->destroyRequested_ = true;
            DestroyNow(r.get());
        }
        DrainDestroyQueue();
        // Objects that OnDestroy hooks created in this scene go with it.
        while (!s->roots_.empty()) {
            auto late = s->roots_;
            for (auto& r : late) DestroyNow(r.get());
            DrainDestroyQueue();
        }
        // Cleared before the scene is freed so that active_ never points at a dead scene.
        // Afterwards the first loaded scene takes its place; if none is loaded, it stays null.
        if (active_ == s) active_ = nullptr;
        scenes_.erase(scenes_.begin() + static_cast<long>(i));
    }
    if (active_ == nullptr) {
        for (auto& s : scenes_)
            if (s->loaded_) {
                active_ = s.get();
                break;
            }
    }
    // Closes the gaps left by dead components without changing the order of the rest, and moves
    // both parallel lists alike. For entries A, dead, B with update flags 1, 1, 0 the result is A,
    // B with flags 1, 0. Indices into these lists do not survive this phase.
    size_t kept = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i].expired()) continue;
        if (kept != i) {
            components_[kept] = std::move(components_[i]);
            updates_[kept] = updates_[i];
        }
        ++kept;
    }
    components_.resize(kept);
    updates_.resize(kept);
}

Component* Engine::FirstOfType(std::type_index type) {
    auto it = componentsByType_.find(type);
    if (it == componentsByType_.end()) return nullptr;
    // Sweeping out the dead entries first means that lock() below cannot give null.
    std::erase_if(it->second, [](const std::weak_ptr<Component>& w) { return w.expired(); });
    for (const auto& w : it->second) {
        std::shared_ptr<Component> c = w.lock();
        GameObject* o = c->gameObject_;
        // Looks at the object's state and not at the component's enabled flag, so a disabled
        // component on an active object is still found.
        if (c->destroyRequested_ || o == nullptr || o->destroyed_ || !o->activeInHierarchy()) continue;
        if (o->scene_ != nullptr && !o->scene_->loaded_) continue;
        return c.get();
    }
    return nullptr;
}

// A plain name is searched depth first, an object before its children, and an inactive object
// hides everything below it. In "Canvas/Menu/Play" the part before the first slash must be a root,
// and FindChild gets "Menu/Play". If that fails, the search goes on with the next root.
GameObject* Engine::Find(std::string_view nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    std::string_view first = nameOrPath.substr(0, slash);
    std::function<GameObject*(GameObject*)> search = [&](GameObject* o) -> GameObject* {
        if (!o->activeSelf() || o->destroyed_) return nullptr;
        if (o->name == first) return o;
        for (auto& ch : o->children_)
            if (GameObject* f = search(ch.get())) return f;
        return nullptr;
    };
    for (const auto& s : scenes_) {
        if (!s->loaded_) continue;
        for (const auto& r : s->roots_) {
            GameObject* found = nullptr;
            if (slash == std::string_view::npos) {
                found = search(r.get());
            } else if (r->name == first && r->activeSelf()) {
                found = r->FindChild(nameOrPath.substr(slash + 1));
                if (found != nullptr && !found->activeInHierarchy()) found = nullptr;
            }
            if (found != nullptr) return found;
        }
    }
    return nullptr;
}

// An inactive object hides its whole subtree. Objects waiting for destruction are still listed
// until the destruction phase has run.
std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::function<void(GameObject*)> walk = [&](GameObject* o) {
        if (!o->activeSelf() || o->destroyed_) return;
        if (o->tag == tag) out.push_back(o);
        for (auto& ch : o->children_) walk(ch.get());
    };
    for (const auto& s : scenes_)
        if (s->loaded_)
            for (const auto& r : s->roots_) walk(r.get());
    return out;
}

// ---- the frame ----

void Engine::NotifyPause(bool paused) {
    // Delivered at the start of the next Step, in the order received.
    pauseNotices_.push_back(paused);
}
void Engine::PointerDown(Vec2 p) {
    // The tap may replace the position, and it is asked when the event is queued, not when it is
    // dispatched.
    QueuePointer(PointerKind::Down, pointerTap ? pointerTap(PointerKind::Down, p) : p);
}
void Engine::PointerMove(Vec2 p) {
    QueuePointer(PointerKind::Move, pointerTap ? pointerTap(PointerKind::Move, p) : p);
}
void Engine::PointerUp(Vec2 p) {
    QueuePointer(PointerKind::Up, pointerTap ? pointerTap(PointerKind::Up, p) : p);
}
void Engine::QueuePointer(PointerKind kind, Vec2 p) {
    const InputEvent::Kind k = kind == PointerKind::Down   ? InputEvent::Down
                               : kind == PointerKind::Move ? InputEvent::Move
                                                           : InputEvent::Up;
    input_.push_back({k, p, {}});
}
void Engine::TextInput(std::string t) {
    input_.push_back({InputEvent::Text, {}, std::move(t)});
}
void Engine::TextEditing(std::string t) {
    input_.push_back({InputEvent::Editing, {}, std::move(t)});
}
void Engine::Key(std::string k) {
    input_.push_back({InputEvent::KeyPress, {}, std::move(k)});
}
void Engine::PointerWheel(Vec2 p, Vec2 delta) {
    input_.push_back({InputEvent::Wheel, p, {}, delta});
}
// Numbers count up and are not handed out again, so removing an old one cannot hit a newer
// handler.
int Engine::AddKeyHandler(std::function<bool(std::string_view)> handler) {
    keyHandlers_.emplace_back(nextKeyHandler_, std::move(handler));
    return nextKeyHandler_++;
}
void Engine::RemoveKeyHandler(int id) {
    std::erase_if(keyHandlers_, [id](const auto& h) { return h.first == id; });
}
void Engine::SetKeyboardFocus(Component* c) {
    focus_ = c;
}

// Cuts the window to the allowed range of shapes and centres the result: bars at the sides when it
// is too wide, above and below when too narrow. The small tolerance keeps a window right at a
// limit from losing a pixel to rounding. An odd remainder goes to the right or bottom: width 101
// with a picture of 100 gives x = 0.
PixelRect PictureRect(int width, int height) {
    PixelRect r{0, 0, std::max(0, width), std::max(0, height)};
    if (width <= 0 || height <= 0) return r;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (aspect > kWidestPicture + 1e-4f) {
        r.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * kWidestPicture)));
        r.x = (width - r.w) / 2;
    } else if (aspect < kNarrowestPicture - 1e-4f) {
        r.h = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) / kNarrowestPicture)));
        r.y = (height - r.h) / 2;
    }
    return r;
}

void Engine::SetScreenPixels(int width, int height) {
    // An empty window keeps the last good values, which also avoids dividing by zero below.
    if (width <= 0 || height <= 0) return;
    pixels_ = {width, height};
    // The picture (PictureRect) is 640 units high; one narrower than the reference keeps its 360
    // units of width instead.
    const PixelRect p = PictureRect(width, height);
    // The smaller scale wins. A picture of 720 by 1280 pixels gives 2 both ways and a screen of
    // 360 by 640 units; 720 by 1600 gives 2.5 and 2, so 2 is used and the screen is 360 by 800.
    pixelsPerUnit_ =
        std::min(static_cast<float>(p.h) / kCanvasHeight, static_cast<float>(p.w) / kReferenceCanvasWidth);
    screen_ = {static_cast<float>(p.w) / pixelsPerUnit_, static_cast<float>(p.h) / pixelsPerUnit_};
}

// One call is one frame of fixedStep, however long it really took. timeScale affects deltaTime
// only, so a scale of 0 halts scaled time while unscaled time goes on.
void Engine::Step() {
    time_.unscaledDeltaTime = time_.fixedStep;
    time_.deltaTime = time_.fixedStep * time_.timeScale;
    scheduler_.SetCurrentFrame(time_.frameCount);

    // 1. notices
    auto notices = std::move(pauseNotices_);
    pauseNotices_.clear();
    for (bool paused : notices) {
        if (paused) Prefs::Save();
        // Copied because a hook may create components and make components_ reallocate during the
        // walk.
        auto comps = components_;
        for (auto& w : comps)
            if (auto c = w.lock(); c && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
    }
    // 2. scene loading
    BuildPendingScenes();
    // 3. input
    DispatchPointer();
    // 4. Start (components made by a Start wait for the next frame)
    {
        const size_t n = unstarted_.size();
        for (size_t i = 0; i < n && i < unstarted_.size(); ++i) {
            auto c = unstarted_[i].lock();
            // A component that is asleep, disabled or on an inactive object stays in unstarted_
            // and is tried again each frame until it can start.
            if (c && !c->started_ && c->awoken_ && c->isActiveAndEnabled()) {
                c->started_ = true;
                c->Start();
            }
        }
        std::erase_if(unstarted_, [](const std::weak_ptr<Component>& w) {
            auto c = w.lock();
            return !c || c->started_;
        });
    }
    // 5. Update
    {
        // The count is fixed beforehand, so components created by an Update are not visited in
        // this frame. Access by index stays valid if the list grows.
        const size_t n = components_.size();
        for (size_t i = 0; i < n && i < components_.size(); ++i) {
            if (!updates_[i]) continue;
            auto c = components_[i].lock();
            if (c && c->started_ && c->isActiveAndEnabled()) {
                c->Update();
                // Saves the call for components whose own flag says they need no updates. Nothing
                // sets this entry back to true, so the decision is final for that component.
                if (!c->updates_) updates_[i] = false;
            }
        }
    }
    // 6. routines
    scheduler_.RunFramePhase(time_.frameCount, time_.deltaTime, time_.unscaledDeltaTime);
    // 7. destruction
    RunDestructionPhase();
    // 8. drawing
    if (onRender) onRender();
    // 9. end of frame
    scheduler_.RunEndOfFramePhase(time_.frameCount);
    // Runs a second time so that whatever drawing or the end-of-frame routines destroyed is gone
    // before the next frame begins.
    RunDestructionPhase();
    // 10. time (the sound clock follows real frame time)
    audio_->Update(time_.unscaledDeltaTime);
    // The clocks move last, so all phases of one frame see the same time and frame number.
    time_.time += time_.deltaTime;
    time_.unscaledTime += time_.unscaledDeltaTime;
    ++time_.frameCount;
    Prefs::Tick(time_.unscaledTime);
    ReportBackgroundWrites();
    // Code that runs between frames (set-up, tests) belongs to the frame that just ended.
    scheduler_.SetCurrentFrame(time_.frameCount - 1);
}

void Engine::PrepareArt(GameObject* root, std::vector<float> scales) {
    if (root == nullptr) return;
    // artToPrepare_ and artScales_ are parallel lists and must be changed together. If a root is
    // added twice, artScales reports the scales of the first entry.
    artToPrepare_.emplace_back(root);
    artScales_.push_back(std::move(scales));
}

std::vector<float> Engine::artScales(const GameObject* root) const {
    for (size_t i = 0; i < artToPrepare_.size(); ++i)
        if (artToPrepare_[i].get() == root) return artScales_[i];
    return {};
}

std::vector<GameObject*> Engine::artToPrepare() {
    // Goes from the back so that an erase does not shift entries still to be visited, and takes
    // both lists along. The decrement inside the test also copes with an empty list.
    for (size_t i = artToPrepare_.size(); i-- > 0;)
        if (!artToPrepare_[i] || artToPrepare_[i]->destroyRequested()) {
            artToPrepare_.erase(artToPrepare_.begin() + static_cast<std::ptrdiff_t>(i));
            artScales_.erase(artScales_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    std::vector<GameObject*> out;
    for (const auto& r : artToPrepare_) out.push_back(r.get());
    return out;
}

void Engine::Shutdown() {
    Prefs::Save();
    // Routines are stopped before the objects go. Unloading all scenes through the normal phase
    // then gives every component in them its closing hooks while the lists are still in use; the
    // clears after it drop whatever those hooks left behind.
    scheduler_.KillAll();
    for (auto& s : scenes_) s->unloadRequested_ = true;
    RunDestructionPhase();
    scenes_.clear();
    components_.clear();
    updates_.clear();
    unstarted_.clear();
    componentsByType_.clear();
    active_ = nullptr;
    Prefs::Save();  // also what the destroyed components wrote
}

// ---- drawing order and hit tests ----

const std::vector<Engine::DrawVisit>& Engine::BuildDrawOrder() {
    LayoutPass pass(*this);  // the walk only reads the objects
    drawOrder_.clear();
    // A part of the picture that is sorted as a whole: a root object, or a nested canvas with its
    // own sorting. It carries the clip, alpha and flags inherited at the place where it was met,
    // and seq settles ties.
    struct Group {
        GameObject* root;
        int sorting;
        size_t seq;
        Rect clip;
        bool clipped;
        float alpha;
        bool blocks;
        bool interactable;
    };
    std::vector<Group> groups;
    size_t seq = 0;
    // NOTE: a generic lambda that gets itself, not a std::function: this walk runs for every
    // pointer event and every drawn frame.
    auto walkImpl = [&](auto& self, GameObject* o, Rect clip, bool clipped, float alpha, bool blocks,
                        bool inter, int sorting, bool isGroupRoot) -> void {
        if (!o->activeSelf() || o->destroyed_) return;
        // The root of a group is exempt; otherwise a nested canvas would queue itself again each
        // time its group is walked, without end.
        if (!isGroupRoot) {
            if (auto* cv = o->GetComponent<Canvas>(); cv != nullptr && cv->overrideSorting) {
                groups.push_back({o, cv->sortingOrder, seq++, clip, clipped, alpha, blocks, inter});
                return;
            }
        }
        if (auto* g = o->GetComponent<CanvasGroup>()) {
            // Opacity multiplies down the tree, so 0.5 inside 0.5 gives 0.25. The two flags can
            // only be switched off on the way down, not on again.
            alpha *= g->alpha;
            blocks = blocks && g->blocksRaycasts;
            inter = inter && g->interactable;
        }
        o->drawOrder_ = drawOrder_.size();
        drawOrder_.push_back({o, clip, clipped, alpha, blocks, inter, sorting});
        bool clips = false;
        // The object's own visit is already stored, so its clip applies to its descendants and not
        // to itself.
        for (auto& c : o->components_)
            if (c->enabled() && c->ClipsChildren()) clips = true;
        if (clips) {
            Rect lr = o->localRect();
            Affine m = o->localToRoot();
            // Mirroring can swap the two corners, hence the minimum and the absolute value:
            // corners at x = 50 and x = 10 give a box from 10 with width 40. A clip inside another
            // is cut down to the common part.
            Vec2 p0 = m.Apply(lr.min()), p1 = m.Apply(lr.max());
            Rect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                   std::fabs(p1.y - p0.y)};
            clip = clipped ? clip.Intersect(r) : r;
            clipped = true;
        }
        for (auto& ch : o->children_)
            self(self, ch.get(), clip, clipped, alpha, blocks, inter, sorting, false);
    };
    auto walk = [&](GameObject* o, Rect clip, bool clipped, float alpha, bool blocks, bool inter, int sorting,
                    bool isGroupRoot) {
        walkImpl(walkImpl, o, clip, clipped, alpha, blocks, inter, sorting, isGroupRoot);
    };
    for (const auto& s : scenes_) {
        if (!s->loaded_) continue;
        for (const auto& r : s->roots_) {
            int sorting = 0;
            if (auto* cv = r->GetComponent<Canvas>()) sorting = cv->sortingOrder;
            groups.push_back({r.get(), sorting, seq++, {}, false, 1.0f, true, true});
        }
    }
    // Groups found while walking are appended; walk until all are placed, then order them.
    std::vector<std::vector<DrawVisit>> perGroup;
    std::vector<size_t> order;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        // A copy, because the walk may append to groups and move its elements.
        Group g = groups[gi];
        std::vector<DrawVisit> saved = std::move(drawOrder_);
        // The walk appends to drawOrder_, so it is emptied to catch this group's visits alone.
        drawOrder_.clear();
        walk(g.root, g.clip, g.clipped, g.alpha, g.blocks, g.interactable, g.sorting, true);
        perGroup.push_back(std::move(drawOrder_));
        drawOrder_ = std::move(saved);
        order.push_back(gi);
    }
    // Lower sorting is drawn first, and equal values keep the order in which they were met: groups
    // with sorting 0, 5, 0 are drawn as first, third, second.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (groups[a].sorting != groups[b].sorting) return groups[a].sorting < groups[b].sorting;
        return groups[a].seq < groups[b].seq;
    });
    drawOrder_.clear();
    for (size_t gi : order)
        for (auto& v : perGroup[gi]) {
            // Replaces the position within the group, set during the walk, by the position in the
            // whole picture.
            v.object->drawOrder_ = drawOrder_.size();
            drawOrder_.push_back(v);
        }
    // The list belongs to the engine and is rebuilt by the next call, including those made by
    // RaycastAll, so callers must not hold on to it.
    return drawOrder_;
}

std::vector<GameObject*> Engine::RaycastAll(Vec2 rootPos) {
    // NOTE: the hit tests of components only read their objects.
    LayoutPass pass(*this);
    const auto& visits = BuildDrawOrder();
    std::vector<GameObject*> hits;
    // Walks the drawing order backwards, so the first hit is the topmost object. An object is
    // listed once, however many of its components are hit. Alpha and the interactable flag are not
    // looked at here.
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
        if (!it->blocksRaycasts) continue;
        if (it->clipped && !it->clip.Contains(rootPos)) continue;
        for (auto& c : it->object->components()) {
            if (c->enabled() && !c->destroyRequested() && c->RaycastHit(rootPos)) {
                hits.push_back(it->object);
                break;
            }
        }
    }
    return hits;
}

// Climbs from the object to its ancestors, so a press on a label reaches the button around it.
// With several bits set, a component that takes one of them is enough.
GameObject* Engine::HandlerFor(GameObject* from, uint32_t bit) const {
    for (GameObject* o = from; o != nullptr; o = o->parent()) {
        if (o->destroyRequested()) continue;
        for (auto& c : o->components())
            if (c->isActiveAndEnabled() && (c->PointerEventMask() & bit) != 0) return o;
    }
    return nullptr;
}

// Expects a single event bit, since a combination matches no case. The list is copied because
// hooks may change it, and each component is tested just before its call, so one disabled by an
// earlier hook is left out.
void Engine::SendEvent(GameObject* target, uint32_t bit, PointerEventData& e) {
    if (target == nullptr) return;
    auto comps = target->components();
    for (auto& c : comps) {
        if (!c->isActiveAndEnabled() || (c->PointerEventMask() & bit) == 0) continue;
        switch (bit) {
            case kPointerDown:
                c->OnPointerDown(e);
                break;
            case kPointerUp:
                c->OnPointerUp(e);
                break;
            case kPointerClick:
                c->OnPointerClick(e);
                break;
            case kBeginDrag:
                c->OnBeginDrag(e);
                break;
            case kDrag:
                c->OnDrag(e);
                break;
            case kEndDrag:
                c->OnEndDrag(e);
                break;
            default:
                break;
        }
    }
}

void Engine::DispatchPointer() {
    // Events that a hook adds during dispatch wait for the next frame. The press and drag state
    // lives in pointer_, so a gesture can span many frames.
    auto events = std::move(input_);
    input_.clear();
    for (auto& ev : events) {
        PointerEventData& e = pointer_;
        switch (ev.kind) {
            case InputEvent::Down: {
                if (pressed_) break;  // one finger
                pressed_ = true;
                auto hits = RaycastAll(ev.pos);
                GameObject* top = hits.empty() ? nullptr : hits.front();
                e = PointerEventData{};
                e.position = e.pressPosition = ev.pos;
                e.currentTarget = top;
                e.eligibleForClick = true;
                GameObject* press = HandlerFor(top, kPointerDown);
                // A target that takes only clicks is still remembered as pressed, so that the
                // release can be compared with it.
                if (press == nullptr) press = HandlerFor(top, kPointerClick);
                e.pointerPress = press;
                e.pointerDrag = HandlerFor(top, kBeginDrag | kDrag | kEndDrag);
                // A press outside the focused object and its descendants takes the focus away.
                // This comes before the press is sent, so its handler can set a new focus that
                // lasts.
                if (focus_ && (top == nullptr ||
                               (focus_->gameObject() != top && !top->IsChildOf(focus_->gameObject()))))
                    focus_.reset();
                SendEvent(press, kPointerDown, e);
                break;
            }
            case InputEvent::Move: {
                e.delta = ev.pos - e.position;
                e.position = ev.pos;
                if (!pressed_) break;
                auto hits = RaycastAll(ev.pos);
                e.currentTarget = hits.empty() ? nullptr : hits.front();
                // The drag begins once the pointer is at least dragThreshold from where it was
                // pressed. If another object holds the press, such as a button inside a scrolling
                // list, it gets its release now and loses the click. The same move then sends both
                // the begin and the first drag event.
                if (e.pointerDrag && !e.dragging &&
                    Vec2::Distance(ev.pos, e.pressPosition) >= dragThreshold) {
                    e.dragging = true;
                    if (e.pointerPress.get() != e.pointerDrag.get()) {
                        SendEvent(e.pointerPress.get(), kPointerUp, e);
                        e.eligibleForClick = false;
                        e.pointerPress.reset();
                    }
                    SendEvent(e.pointerDrag.get(), kBeginDrag, e);
                }
                if (e.dragging && e.pointerDrag) SendEvent(e.pointerDrag.get(), kDrag, e);
                break;
            }
            case InputEvent::Up: {
                if (!pressed_) break;
                pressed_ = false;
                e.delta = ev.pos - e.position;
                e.position = ev.pos;
                auto hits = RaycastAll(ev.pos);
                GameObject* top = hits.empty() ? nullptr : hits.front();
                e.currentTarget = top;
                GameObject* press = e.pointerPress.get();
                SendEvent(press, kPointerUp, e);
                // A click needs press and release to lead to the same click handler, not to the
                // same object: two parts of one button count. After a drag has taken over the
                // press, there is no click. The order is release, click, end of drag.
                GameObject* click = HandlerFor(top, kPointerClick);
                if (e.eligibleForClick && click != nullptr && click == HandlerFor(press, kPointerClick))
                    SendEvent(click, kPointerClick, e);
                if (e.dragging && e.pointerDrag) SendEvent(e.pointerDrag.get(), kEndDrag, e);
                e.dragging = false;
                e.pointerPress.reset();
                e.pointerDrag.reset();
                break;
            }
            case InputEvent::Text:
                if (Component* f = focus_.get()) f->OnTextInput(ev.text);
                break;
            case InputEvent::Editing:
                if (Component* f = focus_.get()) f->OnTextEditing(ev.text);
                break;
            case InputEvent::KeyPress: {
                // A focused field takes its keys (and Escape); the rest go to the key handlers.
                static constexpr std::string_view kFieldKeys[] = {"Backspace", "Return", "Left", "Right",
                                                                  "Escape"};
                Component* f = focus_.get();
                if (f != nullptr && std::find(std::begin(kFieldKeys), std::end(kFieldKeys), ev.text) !=
                                        std::end(kFieldKeys)) {
                    f->OnKey(ev.text);
                    break;
                }
                // Handlers are asked in the order they were added until one returns true. Since
                // this is a copy, one removed during this key may still get its turn.
                auto handlers = keyHandlers_;  // a handler may add or remove handlers
                for (auto& [id, handler] : handlers)
                    if (handler && handler(ev.text)) break;
                break;
            }
            case InputEvent::Wheel: {
                auto hits = RaycastAll(ev.pos);
                GameObject* target = HandlerFor(hits.empty() ? nullptr : hits.front(), kScroll);
                // Also guarantees that hits is not empty, which the front() below relies on.
                if (target == nullptr) break;
                // Works on a copy so that a wheel turn does not disturb the position of a drag in
                // progress.
                PointerEventData w = pointer_;
                w.position = ev.pos;
                w.currentTarget = hits.front();
                auto comps = target->components();
                for (auto& c : comps)
                    if (c->isActiveAndEnabled() && (c->PointerEventMask() & kScroll) != 0)
                        c->OnScroll(w, ev.delta);
                break;
            }
        }
    }
}

}  // namespace platform
