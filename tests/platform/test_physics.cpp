// Box colliders, the kinematic mover and ray casts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine.h"
#include "platform/physics.h"
#include "support/harness.h"

using namespace platform;

namespace {

// The tests place box colliders in rect units, let bodies travel through Rigidbody2D::Move in
// world units of 64 rect units each, and then read back where the bodies stopped. The first drives
// thirty falling boxes through the harness's frame loop and checks the settled stacks. The second
// calls Move directly, without stepping a frame, and then queries the physics world, so its ray
// results depend on the mover having already reached its new place. Rays and point queries take
// world coordinates, while object positions stay in rect units.
class Faller : public Component {
  public:
    float speed = 8;  // world units per second
    // The displacement is scaled by the frame time, so at 60 frames a second one step is 8/60
    // world units, about 8.5 rect units. Move has to shorten the last step at contact, or the 0.01
    // tolerances below could not hold. The object needs a Rigidbody2D beside this component.
    void Update() override { GetComponent<Rigidbody2D>()->Move({0, -speed * Time().deltaTime}); }
};

TEST(Physics, ThirtyPiecesDroppedIntoSixColumnsRestInFiveRowsOnTheFloor) {
    test::Harness h({.registerGame = false});
    Engine& e = h.engine();
    GameObject* board = e.CreateObject("Board");
    GameObject* floor = e.CreateObject("Floor", board);
    // The floor is 20 high and centred on -200, so its top lies at -190; a resting box with a half
    // height of 27 is then centred on -163.
    floor->rect.anchoredPosition = {0, -200};
    floor->rect.sizeDelta = {400, 20};
    floor->AddComponent<BoxCollider2D>();
    std::vector<GameObject*> pieces;
    for (int i = 0; i < 30; ++i) {
        // Six pieces share a row, so i = 8 gives column 2, row 1 and starts at (-30, 180).
        int col = i % 6, row = i / 6;
        GameObject* p = e.CreateObject("Piece", board);
        p->rect.sizeDelta = {56, 56};
        p->rect.anchoredPosition = {-150.0f + col * 60.0f, 100.0f + row * 80.0f};
        // The collider is smaller than the 56-unit rect and columns are 60 apart, which leaves 6
        // units between neighbours. Stacking distance follows the collider, hence 54 and not 56
        // below.
        p->AddComponent<BoxCollider2D>()->size = {54, 54};
        p->AddComponent<Rigidbody2D>();
        p->AddComponent<Faller>();
        pieces.push_back(p);
    }
    // Four seconds at 512 rect units a second is far more than the top row's fall of 367 units,
    // from 420 down to 53.
    h.Step(240);
    std::map<int, std::vector<float>> columns;
    for (GameObject* p : pieces)
        columns[static_cast<int>(std::lround(p->localPosition().x))].push_back(p->localPosition().y);
    ASSERT_EQ(columns.size(), 6u) << "pieces stay in their columns";
    for (auto& [x, ys] : columns) {
        // Sorting by height lets the spacing checks compare vertical neighbours without relying on
        // which piece landed first.
        std::sort(ys.begin(), ys.end());
        ASSERT_EQ(ys.size(), 5u) << "column " << x;
        EXPECT_NEAR(ys[0], -200 + 10 + 27, 0.01) << "the lowest rests on the floor, column " << x;
        for (size_t i = 1; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i] - ys[i - 1], 54, 0.01) << "stacked, column " << x;
    }
}

TEST(Physics, MoverIgnoresTriggersAndRaysFindTheNearestBox) {
    test::Harness h({.registerGame = false});
    Engine& e = h.engine();
    GameObject* wall = e.CreateObject("Wall");
    wall->rect.anchoredPosition = {128, 0};
    wall->rect.sizeDelta = {64, 64};
    wall->AddComponent<BoxCollider2D>();
    GameObject* trigger = e.CreateObject("Trigger");
    trigger->rect.anchoredPosition = {64, 0};
    trigger->rect.sizeDelta = {10, 64};
    trigger->AddComponent<BoxCollider2D>()->isTrigger = true;
    GameObject* mover = e.CreateObject("Mover");
    mover->rect.sizeDelta = {64, 64};
    mover->AddComponent<BoxCollider2D>();
    auto* body = mover->AddComponent<Rigidbody2D>();
    // The request is 5 world units, or 320 rect units. The mover's right edge is at 32 and the
    // wall's left edge at 96, so 64 units are granted; the trigger, spanning 59 to 69, lies in
    // that path. Move returns the distance actually covered.
    Vec2 moved = body->Move({5, 0});
    EXPECT_NEAR(moved.x, 1.0f, 1e-4)
        << "stops at the wall (64 units = 1 world unit of room), not at the trigger";
    EXPECT_TRUE(body->blocked());

    // Unlike Move, the ray does report triggers. Near edges lie at 0.5, about 0.92 and 1.5 world
    // units, so the hits are expected in the order mover, trigger, wall.
    auto hits = e.physics().RaycastAll({-3, 0}, {1, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject(), mover);
    EXPECT_EQ(hits[1].collider->gameObject(), trigger);
    EXPECT_EQ(hits[2].collider->gameObject(), wall);
    EXPECT_NEAR(hits[0].distance, 3.5f, 1e-4) << "the mover now spans 0.5 to 1.5";
    EXPECT_FALSE(e.physics().Raycast({-3, 5}, {1, 0})) << "a ray above everything hits nothing";
    // World x = 2 is rect x = 128, the centre of the wall; the mover ends at 1.5 and the trigger
    // before that.
    EXPECT_EQ(e.physics().OverlapPointAll({2, 0}).size(), 1u);
    mover->SetActive(false);
    EXPECT_EQ(e.physics().RaycastAll({-3, 0}, {1, 0}).size(), 2u) << "inactive colliders are gone";
}

}  // namespace
