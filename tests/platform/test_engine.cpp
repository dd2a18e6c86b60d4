// The object model, the frame order, deferred destruction and weak references.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/harness.h"

using namespace platform;

namespace {

// The list that events go to while a test runs. It is null outside SetUp and TearDown, so hooks
// that fire while the harness is being taken down are dropped.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
    if (g_trace != nullptr) g_trace->push_back(s);
}

// Writes each hook it receives to the trace under its id, so a test can compare the exact order of
// calls with a list. A hook left out of the expected list fails the comparison just as a missing
// one does.
class Probe : public Component {
  public:
    explicit Probe(std::string i = "") : id(std::move(i)) {}
    std::string id;
    bool destroySelfInUpdate = false;
    void Awake() override { Trace(id + ".Awake"); }
    void OnEnable() override { Trace(id + ".OnEnable"); }
    void Start() override { Trace(id + ".Start"); }
    // The event is written before the request to destroy, and the request takes the whole object,
    // not just this component. The component stays valid for the rest of the call because
    // destruction is deferred.
    void Update() override {
        Trace(id + ".Update");
        if (destroySelfInUpdate) Game().Destroy(gameObject());
    }
    void OnDisable() override { Trace(id + ".OnDisable"); }
    void OnDestroy() override { Trace(id + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { Trace(id + (p ? ".Pause" : ".Resume")); }
    uint32_t PointerEventMask() const override { return kPointerDown; }
    void OnPointerDown(PointerEventData&) override { Trace(id + ".Down"); }
};

// The id is taken by value so that the coroutine keeps its own copy. A reference to the caller's
// temporary would be dangling when the routine goes on in a later frame.
Routine TraceRoutine(std::string id) {
    Trace(id + ".routine");
    co_await NextFrame();
    Trace(id + ".routine2");
}

Routine TraceEndOfFrame(std::string id) {
    co_await EndOfFrame();
    Trace(id + ".endOfFrame");
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
    // Declared before the harness and so destroyed after it: the list outlives the engine whose
    // components write to it.
    std::vector<std::string> trace;
    test::Harness h{test::Harness::Options{.registerGame = false}};
};

TEST_F(EngineTest, FrameRunsItsPhasesInTheDocumentedOrder) {
    Engine& e = h.engine();
    GameObject* o = e.CreateObject("A");
    // The image gives the pointer something to hit; the probe on the same object then receives the
    // press.
    auto* box = o->AddComponent<Image>();
    box->raycastTarget = true;
    auto* p = o->AddComponent<Probe>("a");
    e.onRender = [] { Trace("render"); };
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Awake", "a.OnEnable"})) << "awake and enable at creation";
    trace.clear();

    // The first routine traces before it waits and the second waits at once, which is why only one
    // entry appears before any frame has run.
    p->StartRoutine(TraceRoutine("a"));
    p->StartRoutine(TraceEndOfFrame("a"));
    EXPECT_EQ(trace, (std::vector<std::string>{"a.routine"}))
        << "a routine runs at once up to its first wait";
    trace.clear();

    e.NotifyPause(true);
    e.PointerDown({0, 0});
    h.Step();
    // The pause and the press reach the component before its Start, so a handler can't count on
    // Start having run. Start and the first Update fall in the same frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Pause", "a.Down", "a.Start", "a.Update", "a.routine2",
                                               "render", "a.endOfFrame"}))
        << "notices, input, start, update, routines, drawing, end of frame";
    trace.clear();
    // Leaves a second routine waiting for the next frame. Its "b.routine2" would follow the update
    // if the routine outlived its component, and the list below has no such entry.
    p->StartRoutine(TraceRoutine("b"));
    trace.clear();
    p->destroySelfInUpdate = true;
    h.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Update", "a.OnDisable", "a.OnDestroy", "render"}))
        << "destruction after the update; the waiting routine died with its component";
}

TEST_F(EngineTest, UpdatesRunInCreationOrderAndNewComponentsStartNextFrame) {
    Engine& e = h.engine();
    e.CreateObject("A")->AddComponent<Probe>("a");
    e.CreateObject("B")->AddComponent<Probe>("b");
    h.Step();
    trace.clear();
    // Made between frames, so it is started by the next step. Its Start comes before the updates
    // of the older objects, because all starts are done before the first update, while its own
    // Update comes last.
    e.CreateObject("C")->AddComponent<Probe>("c");
    // Drops c's Awake and OnEnable, which ran as it was created.
    trace.clear();
    h.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"c.Start", "a.Update", "b.Update", "c.Update"}));
}

TEST_F(EngineTest, DestroyIsDeferredAndWeakReferencesReadNullAfterwards) {
    Engine& e = h.engine();
    GameObject* parent = e.CreateObject("Parent");
    GameObject* child = e.CreateObject("Child", parent);
    auto* probe = child->AddComponent<Probe>("c");
    // These references don't keep their targets alive; they turn null when the target is
    // destroyed. The raw pointers above do not, so after the step only the references may be used.
    Ref<GameObject> refParent = parent;
    Ref<GameObject> refChild = child;
    Ref<Probe> refProbe = probe;
    // Only the parent is named: the child and its component must go through the hierarchy.
    e.Destroy(parent);
    EXPECT_TRUE(refParent) << "still there until the end of the frame";
    EXPECT_TRUE(refProbe);
    EXPECT_EQ(e.Find("Child"), child) << "found until destroyed";
    h.Step();
    EXPECT_FALSE(refParent) << "parent gone";
    EXPECT_FALSE(refChild) << "children go with their parent";
    EXPECT_FALSE(refProbe) << "components go with their object";
    EXPECT_EQ(e.Find("Child"), nullptr);
}

TEST_F(EngineTest, DestroyingAComponentLeavesItsObject) {
    Engine& e = h.engine();
    GameObject* o = e.CreateObject("O");
    auto* p = o->AddComponent<Probe>("p");
    Ref<Probe> ref = p;
    e.Destroy(p);
    h.Step();
    EXPECT_FALSE(ref);
    // The object's raw pointer is still good here, since only its component was destroyed.
    EXPECT_EQ(o->GetComponent<Probe>(), nullptr);
    EXPECT_NE(e.Find("O"), nullptr);
}

// Adds nothing but a type of its own, to tell a lookup by exact type from one that would accept
// derived classes.
class ProbeKind : public Probe {};

TEST_F(EngineTest, AComponentIsFoundByItsExactTypeWhileItsObjectIsActive) {
    Engine& e = h.engine();
    EXPECT_EQ(e.FindObjectOfType<Probe>(), nullptr) << "none yet";
    GameObject* first = e.CreateObject("Resident");
    GameObject* second = e.CreateObject("Other");
    // Made before the plain probes on purpose: a lookup that took derived types would find this
    // one first and not "a".
    auto* kind = first->AddComponent<ProbeKind>();
    auto* a = first->AddComponent<Probe>("a");
    auto* b = second->AddComponent<Probe>("b");
    EXPECT_EQ(e.FindObjectOfType<Probe>(), a) << "the first made, whatever its object is named";
    EXPECT_EQ(e.FindObjectOfType<ProbeKind>(), kind) << "a type made from it is its own type";
    first->SetActive(false);
    EXPECT_EQ(e.FindObjectOfType<Probe>(), b) << "an inactive object's is skipped";
    first->SetActive(true);
    // The lookup by type leaves a component out as soon as its destruction is requested, a step
    // before it is gone. Find by name differs: it still returns an object that is waiting to be
    // destroyed.
    e.Destroy(a);
    EXPECT_EQ(e.FindObjectOfType<Probe>(), b) << "a component being destroyed is skipped";
    h.Step();
    e.Destroy(second);
    h.Step();
    EXPECT_EQ(e.FindObjectOfType<Probe>(), nullptr) << "gone with its object";
    EXPECT_EQ(e.FindObjectOfType<ProbeKind>(), kind);
}

TEST_F(EngineTest, TemplatesMakeClonesAndWakeAfterTheBuilderFilledThem) {
    Engine& e = h.engine();
    // The builder fills an object whose hooks are held back until it returns. With Awake run
    // inside AddComponent, as for an object made directly, the trace would show an empty id.
    e.RegisterTemplate("Common/Dialog/Thing", [](GameObject& root) {
        auto* p = root.AddComponent<Probe>();
        p->id = "filled";  // set after AddComponent: Awake must see it
        Game().CreateObject("Child", &root);
    });
    GameObject* parent = e.CreateObject("Parent");
    GameObject* clone = e.Instantiate("Common/Dialog/Thing", parent);
    ASSERT_NE(clone, nullptr);
    // The clone is named after the last part of the template's path, without the folders.
    EXPECT_EQ(clone->name, "Thing(Clone)");
    EXPECT_EQ(clone->parent(), parent);
    EXPECT_EQ(clone->childCount(), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"filled.Awake", "filled.OnEnable"}));
    EXPECT_EQ(e.Instantiate("No/Such/Template"), nullptr);
}

TEST_F(EngineTest, ActivationRunsEnableAndDisableHooksThroughTheHierarchy) {
    Engine& e = h.engine();
    GameObject* root = e.CreateObject("Root");
    // Switched off before the child exists, so the component is added under an inactive parent
    // although its own object is switched on.
    root->SetActive(false);
    GameObject* child = e.CreateObject("Child", root);
    child->AddComponent<Probe>("c");
    EXPECT_TRUE(trace.empty()) << "no Awake while inactive";
    // Awake was put off, not lost: the first activation runs it and OnEnable together. Switching
    // off afterwards runs only OnDisable.
    root->SetActive(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    trace.clear();
    root->SetActive(false);
    EXPECT_EQ(trace, (std::vector<std::string>{"c.OnDisable"}));
    EXPECT_EQ(e.Find("Child"), nullptr) << "inactive objects are not found";
    trace.clear();
    h.Step();
    EXPECT_TRUE(trace.empty()) << "inactive components get no Update";
}

TEST_F(EngineTest, HierarchyOrderAndPaths) {
    Engine& e = h.engine();
    GameObject* root = e.CreateObject("Root");
    GameObject* a = e.CreateObject("A", root);
    GameObject* b = e.CreateObject("B", root);
    GameObject* c = e.CreateObject("C", b);
    EXPECT_EQ(root->FindChild("B/C"), c);
    EXPECT_EQ(e.Find("Root/B/C"), c);
    // Moves A behind B, so the indices of both change; a child's index is its present place and
    // not an identity.
    a->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(root->GetChild(1), a);
    // Moving to a new parent also takes the object out of the old one's children, so it is never
    // listed twice.
    c->SetParent(a);
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_TRUE(c->IsChildOf(root));
    // An object that was its own parent would make a loop, and a walk up the hierarchy would never
    // end. The call leaves the old parent in place.
    c->SetParent(c);  // refused
    EXPECT_EQ(c->parent(), a);
}

TEST_F(EngineTest, LayoutAnchorsPivotsAndWorldUnits) {
    Engine& e = h.engine();
    GameObject* root = e.CreateObject("Root");
    // The anchors span the whole parent and sizeDelta is added to that span, so zero means exactly
    // as large as the parent.
    root->rect.anchorMin = {0, 0};
    root->rect.anchorMax = {1, 1};
    root->rect.sizeDelta = {0, 0};
    EXPECT_EQ(root->size(), (Vec2{360, 640})) << "a stretched root fills the 9:16 canvas";
    GameObject* corner = e.CreateObject("Corner", root);
    // The origin is the middle of the 360 by 640 canvas, so the top-right anchor lies at (180,
    // 320). With the pivot in the same corner, position() is that corner, and the opposite one is
    // (180 - 40, 320 - 20) = (140, 300).
    corner->rect.anchorMin = corner->rect.anchorMax = {1, 1};
    corner->rect.pivot = {1, 1};
    corner->rect.sizeDelta = {40, 20};
    EXPECT_EQ(corner->position(), (Vec2{180, 320})) << "top-right anchor with top-right pivot";
    Rect lr = corner->localRect();
    EXPECT_EQ(corner->LocalToRoot(lr.min()), (Vec2{140, 300}));
    GameObject* scaled = e.CreateObject("Scaled", root);
    scaled->rect.anchoredPosition = {64, 128};
    EXPECT_EQ(scaled->worldPosition(), (Vec2{1, 2})) << "64 canvas units per world unit";
    scaled->rect.localScale = {2, 2};
    GameObject* inner = e.CreateObject("Inner", scaled);
    // The parent's scale applies to the offset as well: 64 + 2 * 10 = 84.
    inner->rect.anchoredPosition = {10, 0};
    EXPECT_EQ(inner->position(), (Vec2{84, 128}));
    // Sets the place in root units, so the call has to undo the parent's offset and scale:
    // reaching (0, 0) from a parent at (64, 128) with scale 2 takes a local offset of (-32, -64).
    inner->SetPosition({0, 0});
    EXPECT_EQ(inner->position(), (Vec2{0, 0}));
    // Wider than 9:16: the picture keeps 9:16 between bars, 640 units high. Narrower: the 360
    // units of the reference width stay whole and the canvas grows taller.
    e.SetScreenPixels(1280, 960);
    EXPECT_NEAR(root->size().x, 360.0f, 1e-3);
    EXPECT_NEAR(root->size().y, 640.0f, 1e-3);
    // The width decides the scale: 480 / 360 is 4/3 pixels a unit, and 1040 pixels at that scale
    // are 780 units of height.
    e.SetScreenPixels(480, 1040);
    EXPECT_NEAR(root->size().x, 360.0f, 1e-3);
    EXPECT_NEAR(root->size().y, 360.0f * 1040 / 480, 1e-3);
    EXPECT_NEAR(e.pixelsPerUnit(), 480.0f / 360, 1e-4);
    // At 1280 by 960 the height decides: 960 / 640 is 1.5 pixels a unit, so the picture is 540
    // pixels wide. At 480 by 1040 the left edge falls on pixel 0 itself, which is why the check
    // allows a little rounding below it.
    for (auto [w, hgt] : {std::pair{1280, 960}, std::pair{480, 1040}, std::pair{540, 1170}}) {
        CanvasToPixels map{w, hgt};
        const Vec2 corner = map.ToPixels({-180, 0});
        EXPECT_GE(corner.x, -0.01f) << w << "x" << hgt << ": the reference's left edge is on screen";
        EXPECT_NEAR(map.ToCanvas(map.ToPixels({37, -91})).x, 37, 1e-3);
    }
}

TEST_F(EngineTest, ScenesLoadAdditivelyUnloadAndReportLoadedByPolling) {
    Engine& e = h.engine();
    e.RegisterScene("One", [](Scene&) { Game().CreateObject("InOne"); });
    e.RegisterScene("Two", [](Scene&) { Game().CreateObject("InTwo"); });
    // The call only makes the scene and hands back its pointer. The builder runs in the next
    // frame, so a caller has to poll isLoaded() before looking for the scene's objects.
    Scene* one = e.LoadSceneAdditive("One");
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->isLoaded()) << "built in the next frame";
    h.Step();
    EXPECT_TRUE(one->isLoaded());
    ASSERT_NE(e.Find("InOne"), nullptr);
    EXPECT_EQ(e.Find("InOne")->scene(), one);
    Scene* two = e.LoadSceneAdditive("Two");
    h.Step();
    // Applies to roots made from now on. While a builder runs, its roots go to the scene being
    // built, as the check on "InOne" shows.
    e.SetActiveScene(two);
    GameObject* made = e.CreateObject("Loose");
    EXPECT_EQ(made->scene(), two) << "new roots go to the active scene";
    // The scene is gone after the next step, and the pointer to it must not be used from then on;
    // the test asks by name instead.
    e.UnloadScene(one);
    h.Step();
    EXPECT_EQ(e.GetSceneByName("One"), nullptr);
    EXPECT_EQ(e.Find("InOne"), nullptr);
    EXPECT_NE(e.Find("InTwo"), nullptr);
    // Empties the log so that the search below can only find what this last request wrote.
    h.log().Clear();
    EXPECT_EQ(e.LoadSceneAdditive("Nope"), nullptr);
    EXPECT_TRUE(h.log().Contains("Nope")) << "an unknown scene is logged";
}

// A scene built in steps: the builder in one frame, each step in the next, then a frame that wakes
// what they made (in creation order) and reports the scene loaded; until then nothing of it is
// drawn, found or awake, whatever the steps switch on.
TEST_F(EngineTest, AScenesBuildInStepsTakesAFrameEachAndWakesItAllAtTheEnd) {
    Engine& e = h.engine();
    e.RegisterScene("Big", [&](Scene& scene) {
        GameObject* first = Game().CreateObject("First");
        first->AddComponent<Probe>("first");
        // Switched off by the builder and on again by a step, to show that even an explicit
        // SetActive can't wake anything before the build is over.
        first->SetActive(false);
        // The step runs in a later frame, after the builder has returned, so it must hold the
        // local pointer by value. The engine may be held by reference because it outlives the
        // scene.
        scene.BuildLater([&e, first] {
            GameObject* second = e.CreateObject("Second", first);
            second->AddComponent<Probe>("second");
            first->SetActive(true);  // would wake "first" in a one-part build
            Trace("step1");
        });
        scene.BuildLater([&e] {
            e.CreateObject("Third")->AddComponent<Probe>("third");
            Trace("step2");
        });
    });
    Scene* big = e.LoadSceneAdditive("Big");
    ASSERT_NE(big, nullptr);
    // One list for each frame. The builder's own frame traces nothing because its components stay
    // asleep, and the fourth frame wakes, starts and updates them all. A further step in the build
    // would add a frame before the waking one.
    const std::vector<std::vector<std::string>> frames{
        {},
        {"step1"},
        {"step2"},
        {"first.Awake", "first.OnEnable", "second.Awake", "second.OnEnable", "third.Awake", "third.OnEnable",
         "first.Start", "second.Start", "third.Start", "first.Update", "second.Update", "third.Update"},
        {"first.Update", "second.Update", "third.Update"}};
    for (size_t f = 0; f < frames.size(); ++f) {
        trace.clear();
        h.Step();
        EXPECT_EQ(trace, frames[f]) << "frame " << f;
        // True from index 3 on: the builder and two steps take frames 0 to 2, and the frame after
        // them finishes the scene.
        const bool done = f + 1 >= 4;
        EXPECT_EQ(big->isLoaded(), done) << "frame " << f;
        EXPECT_EQ(big->buildingInSteps(), !done) << "frame " << f;
        EXPECT_EQ(e.Find("First") != nullptr, done) << "found only once built, frame " << f;
        bool drawn = false;
        for (const auto& v : e.BuildDrawOrder()) drawn = drawn || v.object->name == "First";
        EXPECT_EQ(drawn, done) << "drawn only once built, frame " << f;
    }
}

// A scene unloaded while it is built in steps runs no further step and wakes nothing; outside a
// frame the whole build runs at once.
TEST_F(EngineTest, AStepBuildCutShortWakesNothingAndAStartBuildRunsEveryStepAtOnce) {
    Engine& e = h.engine();
    e.RegisterScene("Steps", [&](Scene& scene) {
        Game().CreateObject("Made")->AddComponent<Probe>("made");
        scene.BuildLater([] { Trace("step"); });
        scene.BuildLater([] { Trace("step"); });
    });
    Scene* cut = e.LoadSceneAdditive("Steps");
    // Two frames run the builder and the first of the two steps, so the unload comes with one step
    // still waiting.
    h.Step(2);
    e.UnloadScene(cut);
    h.Step(4);
    // OnDestroy is missing because the component never had its Awake: the two come as a pair.
    EXPECT_EQ(trace, (std::vector<std::string>{"step"}))
        << "one step, then the unload: no Awake, no OnDestroy";
    EXPECT_EQ(e.GetSceneByName("Steps"), nullptr);

    trace.clear();
    Scene* direct = e.LoadSceneAdditive("Steps");
    // Called between frames, this does the builder, its steps and the waking in one go. Start and
    // Update still wait for a real frame.
    e.BuildRequestedScenes();
    EXPECT_TRUE(direct->isLoaded()) << "built before any frame";
    EXPECT_EQ(trace, (std::vector<std::string>{"step", "step", "made.Awake", "made.OnEnable"}));
    trace.clear();
    h.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"made.Start", "made.Update"})) << "the first frame starts it";
}

// Reports the pointer events it wants through a mask that the test sets, and traces those it is
// given. With a mask of 0 it asks for none.
class Handler : public Component {
  public:
    uint32_t mask = 0;
    std::string id;
    uint32_t PointerEventMask() const override { return mask; }
    void OnPointerDown(PointerEventData&) override { Trace(id + ".down"); }
    void OnPointerUp(PointerEventData&) override { Trace(id + ".up"); }
    void OnPointerClick(PointerEventData&) override { Trace(id + ".click"); }
    void OnBeginDrag(PointerEventData&) override { Trace(id + ".begin"); }
    void OnDrag(PointerEventData&) override { Trace(id + ".drag"); }
    void OnEndDrag(PointerEventData&) override { Trace(id + ".end"); }
};

TEST_F(EngineTest, PointerEventsBubbleToTheFirstHandlerAndRaycastsListTopmostFirst) {
    Engine& e = h.engine();
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->rect.sizeDelta = {300, 300};
    GameObject* panel = e.CreateObject("Panel", canvas);
    panel->rect.sizeDelta = {200, 200};
    panel->AddComponent<Image>();
    auto* panelHandler = panel->AddComponent<Handler>();
    panelHandler->id = "panel";
    panelHandler->mask = kPointerDown | kPointerUp | kPointerClick;
    GameObject* icon = e.CreateObject("Icon", panel);
    icon->rect.sizeDelta = {50, 50};
    // The icon is hit first but takes nothing, so the press goes up the hierarchy to the nearest
    // object that asks for it.
    icon->AddComponent<Image>();  // no handler: events bubble to the panel
    GameObject* overlay = e.CreateObject("Overlay");
    overlay->AddComponent<Canvas>()->sortingOrder = 5;
    overlay->rect.sizeDelta = {20, 20};
    // Covers 70 to 90 on both axes, which lies inside the panel's -100 to 100 but clear of the
    // icon's -25 to 25.
    overlay->rect.anchoredPosition = {80, 80};
    overlay->AddComponent<Image>();

    auto hits = e.RaycastAll({0, 0});
    // The canvas holds the point too, but it has no image yet and so is not among the hits.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], icon) << "children are drawn over their parents";
    EXPECT_EQ(hits[1], panel);
    hits = e.RaycastAll({80, 80});
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0], overlay) << "a higher sorting order is on top";

    h.Tap({0, 0});
    EXPECT_EQ(trace, (std::vector<std::string>{"panel.down", "panel.up", "panel.click"}));
    trace.clear();
    h.Tap({200, 200});
    EXPECT_TRUE(trace.empty()) << "nothing under the pointer";

    // A drag handler higher up takes the drag; the press gets its up and no click.
    auto* canvasHandler = canvas->AddComponent<Handler>();
    canvasHandler->id = "canvas";
    canvasHandler->mask = kBeginDrag | kDrag | kEndDrag;
    canvas->AddComponent<Image>()->color = Color::Clear();
    trace.clear();
    h.Drag({0, 0}, {40, 0}, 4);
    // The press and the drag each look for their own handler. Once the drag begins, the panel is
    // told that its press is over and the canvas takes the rest: one drag event for each of the
    // four moves.
    EXPECT_EQ(trace, (std::vector<std::string>{"panel.down", "panel.up", "canvas.begin", "canvas.drag",
                                               "canvas.drag", "canvas.drag", "canvas.drag", "canvas.end"}));
}

TEST_F(EngineTest, CanvasGroupsAndMasksStopHits) {
    Engine& e = h.engine();
    GameObject* view = e.CreateObject("View");
    view->rect.sizeDelta = {100, 100};
    view->AddComponent<RectMask2D>();
    GameObject* item = e.CreateObject("Item", view);
    // The item reaches from -150 to 150 but the mask only from -50 to 50, so the point at 120 lies
    // on the item and is refused by the mask alone.
    item->rect.sizeDelta = {300, 20};
    item->AddComponent<Image>();
    EXPECT_EQ(e.RaycastAll({10, 0}).size(), 1u);
    EXPECT_TRUE(e.RaycastAll({120, 0}).empty()) << "clipped outside the mask";
    // Set on the parent, yet it silences the item: the group speaks for everything below it.
    view->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_TRUE(e.RaycastAll({10, 0}).empty()) << "a group that blocks no hits";
}

TEST_F(EngineTest, ButtonsClickOnlyWhenInteractable) {
    Engine& e = h.engine();
    GameObject* o = e.CreateObject("Button");
    o->rect.sizeDelta = {100, 40};
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    h.Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    b->interactable = false;
    h.Tap({0, 0});
    EXPECT_EQ(clicks, 1) << "a disabled button ignores taps";
    EXPECT_EQ(b->tint(), b->disabledColor);
    // Switched on again so that the missing click below can only come from the place of release:
    // the button ends at x = 50 and the pointer is let go at 90.
    b->interactable = true;
    h.Press({0, 0});
    h.Release({90, 0});
    EXPECT_EQ(clicks, 1) << "released elsewhere: no click";
}

TEST_F(EngineTest, PauseNoticesReachComponents) {
    Engine& e = h.engine();
    e.CreateObject("P")->AddComponent<Probe>("p");
    // Gets Start out of the way so that the notices come first in the next trace.
    h.Step();
    trace.clear();
    e.NotifyPause(true);
    // Both notices have to arrive, in order. Keeping only the latest state would hide a pause that
    // ended before the next frame.
    e.NotifyPause(false);
    h.Step();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "p.Pause");
    EXPECT_EQ(trace[1], "p.Resume");
}

// The answers kept between changes are those of a walk up the hierarchy, whatever changed last.
TEST_F(EngineTest, ActiveInHierarchyFollowsEveryChangeOfAFlagAParentOrADestruction) {
    Engine& e = h.engine();
    GameObject* root = e.CreateObject("Root");
    GameObject* mid = e.CreateObject("Mid", root);
    GameObject* leaf = e.CreateObject("Leaf", mid);
    GameObject* other = e.CreateObject("Other");
    // Works the answer out afresh from the flags of the object and its parents. The engine keeps
    // its answers between changes, and this is what they are measured against.
    auto walked = [](const GameObject* o) {
        for (const GameObject* p = o; p != nullptr; p = p->parent())
            if (!p->activeSelf()) return false;
        return true;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on one another, so their order matters: the leaf moves under "Other" while
    // "Mid" is off, and comes back while it is still off. Moving or removing an entry changes what
    // the later ones test.
    const std::vector<Change> changes = {
        {"the root off", [&] { root->SetActive(false); }},
        {"the root on", [&] { root->SetActive(true); }},
        {"the middle off", [&] { mid->SetActive(false); }},
        {"the leaf moved under an active root", [&] { leaf->SetParent(other); }},
        {"that root off", [&] { other->SetActive(false); }},
        {"the leaf back under the inactive middle", [&] { leaf->SetParent(mid); }},
        {"the middle on", [&] { mid->SetActive(true); }},
        {"the leaf off and its root off and on",
         [&] {
             // The leaf's own flag must survive its root being switched off and on: it stays
             // inactive until its own SetActive(true).
             leaf->SetActive(false);
             root->SetActive(false);
             root->SetActive(true);
         }},
        {"the leaf on", [&] { leaf->SetActive(true); }},
    };
    for (const Change& c : changes) {
        c.apply();
        // All four are checked after each change, so an answer wrongly refreshed or left stale on
        // an untouched branch is noticed too.
        for (const GameObject* o : {root, mid, leaf, other})
            EXPECT_EQ(o->activeInHierarchy(), walked(o)) << c.what << ": " << o->name;
    }
    GameObject* gone = e.CreateObject("Gone", root);
    // Without this hold the object's memory could be gone after the step, and the last question
    // would read freed memory.
    const std::shared_ptr<Object> hold = gone->shared_from_this();  // kept past its destruction
    EXPECT_TRUE(gone->activeInHierarchy());
    e.Destroy(gone);
    EXPECT_TRUE(gone->activeInHierarchy()) << "until the end of the frame";
    h.Step();
    EXPECT_FALSE(gone->activeInHierarchy()) << "destroyed";
}

TEST_F(EngineTest, ComponentsStartOnceInCreationOrderInTheFirstFrameTheyAreActive) {
    Engine& e = h.engine();
    GameObject* sleeper = e.CreateObject("Sleeper");
    sleeper->SetActive(false);
    sleeper->AddComponent<Probe>("a");
    // Makes an object while the engine is running the starts, to test what happens when that work
    // grows under way.
    class Spawner : public Probe {
      public:
        using Probe::Probe;
        void Start() override {
            // Traced before the new object is made, so b.Start comes before c.Awake in the list.
            Probe::Start();
            Game().CreateObject("Spawned")->AddComponent<Probe>("c");
        }
    };
    e.CreateObject("B")->AddComponent<Spawner>("b");
    h.Step();
    // The new component wakes at once, inside b's Start, but gets neither Start nor Update in this
    // frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"b.Awake", "b.OnEnable", "b.Start", "c.Awake", "c.OnEnable",
                                               "b.Update"}))
        << "one made by a Start starts in the next frame; an inactive one not at all";
    trace.clear();
    sleeper->SetActive(true);
    h.Step();
    // "a" becomes active last but was made first, and it leads both the starts and the updates:
    // the order is that of creation, not of activation.
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "c.Start", "a.Update",
                                               "b.Update", "c.Update"}))
        << "the older first";
    trace.clear();
    sleeper->SetActive(false);
    sleeper->SetActive(true);
    h.Step();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"a.OnDisable", "a.OnEnable", "a.Update", "b.Update", "c.Update"}))
        << "never started twice";
}

// Inside a layout pass nothing moves; a pin holds an object and its parents while their children
// move. Either way the figures are those the layout gives without them.
TEST_F(EngineTest, LayoutPassesAndPinsGiveTheFiguresOfTheLayout) {
    Engine& e = h.engine();
    GameObject* root = e.CreateObject("Root");
    GameObject* board = e.CreateObject("Board", root);
    // With this offset and scale the piece lands at 10 + 2 * 5 = 20 across and stays at 20 up.
    board->rect.anchoredPosition = {10, 20};
    board->rect.localScale = {2, 2};
    GameObject* piece = e.CreateObject("Piece", board);
    piece->rect.anchoredPosition = {5, 0};
    {
        // The pass ends with its block. The board may move again only after that, as it does
        // before the second pass, where the piece gives 0 + 2 * 5 = 10.
        LayoutPass pass(e);
        EXPECT_EQ(piece->position(), (Vec2{20, 20}));
    }
    board->rect.anchoredPosition = {0, 0};
    {
        LayoutPass pass(e);
        EXPECT_EQ(piece->position(), (Vec2{10, 0})) << "a new pass sees what moved before it";
    }
    {
        // Holds the board's place and scale while the piece under it may still move. For the piece
        // at i, the root point 4 comes back as (4 - 2i) / 2 = 2 - i.
        LayoutPin pin(board);
        for (int i = 1; i <= 3; ++i) {
            piece->rect.anchoredPosition = {static_cast<float>(i), 0};
            EXPECT_EQ(piece->position(), (Vec2{2.0f * static_cast<float>(i), 0})) << "a child moves in a pin";
            EXPECT_EQ(piece->RootToLocal({4, 0}), (Vec2{2.0f - static_cast<float>(i), 0}));
        }
        // This pin has no effect because another is in force. If it held the piece, moving the
        // piece on the next line would break the pin's rule.
        LayoutPin inner(piece);  // nothing inside another
        piece->rect.anchoredPosition = {7, 0};
        EXPECT_EQ(piece->position(), (Vec2{14, 0}));
    }
    // Allowed because the block, and the pin with it, has ended. The new scale must show at once:
    // 0 + 1 * 7 = 7.
    board->rect.localScale = {1, 1};
    EXPECT_EQ(piece->position(), (Vec2{7, 0})) << "the pin is over";
    // Asking twice with no change in between must give the same version, so reading the layout
    // does not itself count as a change.
    EXPECT_EQ(piece->layoutVersion(), piece->layoutVersion()) << "and the layout is kept";
#ifndef NDEBUG
    // Reading the position after moving the pinned board is what lets the check notice the move.
    // The check belongs to builds without NDEBUG, hence the condition around this part.
    auto movePinned = [&] {
        LayoutPin pin(board);
        board->rect.anchoredPosition = {1, 1};
        (void)piece->position();
    };
    // The lambda runs in a child process that is expected to abort, so the board in this process
    // is not moved by it.
    EXPECT_DEATH(movePinned(), "changed inside a layout pass or pin")
        << "a Debug build tells a pinned parent that moved";
#endif
}

}  // namespace
