// The animator's default state: the first pose is there in the very frame its object appears.
#include <gtest/gtest.h>

#include <string>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/harness.h"

using namespace platform;

namespace {

// The draw list's item of the object named `name`, or nullptr when it is not drawn.
const DrawItem* Drawn(const DrawList& list, const std::string& name) {
    for (const DrawItem& d : list)
        if (d.object->name == name) return &d;
    return nullptr;
}

// A panel that fades in over a quarter of a second, shown in the middle of a frame (by a routine
// or a button, after the frame's updates): the frame's drawing shows it at its first pose, not
// at full alpha as it was built, and the fade goes on from there.
TEST(Animator, TheDefaultStateTakesItsFirstPoseInTheFrameItsObjectAppears) {
    test::Harness h{test::Harness::Options{.registerGame = false}};
    Engine& e = h.engine();
    GameObject* panel = e.CreateObject("Panel");
    auto* image = panel->AddComponent<Image>();
    image->color = Color::White();
    auto* anim = panel->AddComponent<Animator>();
    AnimState show;
    show.name = "Show";
    show.tracks.push_back({"", AnimProperty::Alpha, {{0, 0}, {0.25f, 1}}});
    anim->AddState(show);
    anim->defaultState = "Show";
    panel->SetActive(false);
    h.Step(3);

    panel->SetActive(true);
    EXPECT_EQ(Drawn(BuildDrawList(e), "Panel"), nullptr) << "at alpha 0 in the frame it appears";
    h.Step();
    const DrawList second = BuildDrawList(e);
    const DrawItem* next = Drawn(second, "Panel");
    ASSERT_NE(next, nullptr) << "the fade has begun";
    EXPECT_NEAR(next->color.a, 1.0f / 15.0f, 0.01f) << "one frame of the quarter second";
    EXPECT_EQ(anim->currentState(), "Show");
    h.Step(15);
    const DrawList later = BuildDrawList(e);
    const DrawItem* done = Drawn(later, "Panel");
    ASSERT_NE(done, nullptr);
    EXPECT_FLOAT_EQ(done->color.a, 1.0f) << "faded in";
}

}  // namespace
