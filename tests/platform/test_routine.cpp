// Timed routines: waits on scaled and real time, stopping and starting again, nesting, and
// routines that end with their component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/harness.h"

using namespace platform;

namespace {

// Coroutines are started on a component, advanced by stepping the harness, and observed through
// marks that record the frame in which each point was reached. StartRoutine runs the body at once
// up to its first real wait; after that, progress comes from stepped frames. Many routines take
// references to a test's local variables, so those variables must outlive the routine or the
// routine must be ended first. StopRoutine suspends a routine that can be started again through
// its handle, whereas StopAllRoutines ends them.
class Host : public Component {};

struct Timeline {
    std::vector<std::pair<std::string, int64_t>> marks;
    void Mark(const std::string& s) { marks.emplace_back(s, Time().frameCount); }
    // Returns the frame of the first mark with that name, or -1 when the point was not reached.
    // Callers assert against -1 before subtracting, since the sentinel would otherwise pass for a
    // frame number.
    int64_t FrameOf(const std::string& s) const {
        for (auto& m : marks)
            if (m.first == s) return m.second;
        return -1;
    }
};

// The timeline is held by reference across the wait, so it must still exist when the routine
// resumes to mark "done".
Routine WaitSeconds(Timeline& t, double s, bool real) {
    t.Mark("start");
    if (real)
        co_await RealSeconds(s);
    else
        co_await Seconds(s);
    t.Mark("done");
}

class RoutineTest : public ::testing::Test {
  protected:
    test::Harness h{test::Harness::Options{.registerGame = false}};
    // Declared after h because its initializer creates the object through h's engine, and members
    // are initialized in declaration order.
    Host* host = h.engine().CreateObject("Host")->AddComponent<Host>();
};

TEST_F(RoutineTest, WaitsCountScaledOrRealTime) {
    // Expected counts assume 60 frames a second. At scale 0.5 a frame adds 1/120 s of game time,
    // so a wait of 0.5 s takes 60 frames; the same wait on real time takes 30, whatever the scale.
    struct Case {
        const char* name;
        double seconds;
        bool real;
        float timeScale;
        int64_t expectedFrames;  // frames after the start; -1 = never within the run
    } cases[] = {
        {"one second of game time", 1.0, false, 1.0f, 60},
        {"half speed doubles the wait", 0.5, false, 0.5f, 60},
        {"scale 0 freezes game time", 0.5, false, 0.0f, -1},
        {"real time ignores the scale", 0.5, true, 0.0f, 30},
        {"zero seconds is the next frame", 0.0, false, 1.0f, 1},
    };
    for (const auto& c : cases) {
        Timeline t;
        h.engine().SetTimeScale(c.timeScale);
        int64_t startFrame = h.engine().time().frameCount - 1;  // set-up belongs to the frame that just ended
        host->StartRoutine(WaitSeconds(t, c.seconds, c.real));
        // Twice the longest expected wait, so a missing "done" mark means the routine is frozen
        // and not just late.
        h.Step(120);
        int64_t done = t.FrameOf("done");
        if (c.expectedFrames < 0) {
            EXPECT_EQ(done, -1) << c.name;
        } else {
            EXPECT_EQ(done - startFrame, c.expectedFrames) << c.name;
        }
        // The frozen case is still waiting here. Left alive, it would resume under the next case's
        // time scale and write to a timeline that has gone out of scope.
        host->StopAllRoutines();
    }
}

TEST_F(RoutineTest, StoppedMidWaitAndStartedAgainContinuesWithItsRemainingWait) {
    Timeline t;
    RoutineHandle r = host->StartRoutine(WaitSeconds(t, 1.0, false));
    h.Step(30);  // half the wait
    host->StopRoutine(r);
    EXPECT_TRUE(r.running()) << "a stopped routine still exists";
    EXPECT_TRUE(r.stopped());
    // More than three times the 30 frames still owed, so the wait would have finished if it kept
    // counting while stopped.
    h.Step(100);
    EXPECT_EQ(t.FrameOf("done"), -1) << "no progress while stopped";
    int64_t restartFrame = h.engine().time().frameCount - 1;
    // Passing the handle resumes the existing routine where it stood; passing a new coroutine
    // would start the full second again.
    host->StartRoutine(r);
    h.Step(40);
    ASSERT_NE(t.FrameOf("done"), -1);
    EXPECT_EQ(t.FrameOf("done") - restartFrame, 30) << "the 0.5 s it had left";
    EXPECT_FALSE(r.running());
}

// Each level marks its start, runs the deeper level to its end, and then waits one frame of its
// own. From depth 2 the starts come in one frame, and the ends follow in frames 1, 2 and 3 for
// depths 0, 1 and 2.
Routine Child(Timeline& t, int depth) {
    t.Mark("child" + std::to_string(depth));
    if (depth > 0) co_await Child(t, depth - 1);
    co_await NextFrame();
    t.Mark("childEnd" + std::to_string(depth));
}

Routine Parent(Timeline& t) {
    co_await Child(t, 2);
    t.Mark("parentEnd");
}

TEST_F(RoutineTest, AwaitedRoutinesRunNestedAndHandBackToTheirCaller) {
    Timeline t;
    host->StartRoutine(Parent(t));
    EXPECT_EQ(t.FrameOf("child0"), t.FrameOf("child2")) << "nested starts run at once";
    h.Step(5);
    EXPECT_EQ(t.FrameOf("childEnd1"), t.FrameOf("childEnd0") + 1);
    EXPECT_EQ(t.FrameOf("childEnd2"), t.FrameOf("childEnd1") + 1);
    EXPECT_EQ(t.FrameOf("parentEnd"), t.FrameOf("childEnd2")) << "the parent continues in the same frame";
}

Routine Instant() {
    co_return;
}
Routine ManyInstant(int n, int& count) {
    for (int i = 0; i < n; ++i) {
        co_await Instant();
        ++count;
    }
}

// The whole loop finishes inside StartRoutine, without a stepped frame. If each finished child
// resumed its caller by a nested call, 200000 of them would pile up on the stack.
TEST_F(RoutineTest, LongChainsOfInstantChildrenDoNotGrowTheStack) {
    int count = 0;
    host->StartRoutine(ManyInstant(200000, count));
    EXPECT_EQ(count, 200000);
}

// The count rises before the wait, so starting the routine gives the first tick and three stepped
// frames give three more, making the 4 expected below.
Routine Forever(int& ticks) {
    while (true) {
        ++ticks;
        co_await NextFrame();
    }
}

TEST_F(RoutineTest, RoutinesEndWithTheirComponent) {
    int ticks = 0;
    GameObject* o = h.engine().CreateObject("Short");
    auto* c = o->AddComponent<Host>();
    RoutineHandle r = c->StartRoutine(Forever(ticks));
    h.Step(3);
    EXPECT_EQ(ticks, 4);
    h.engine().Destroy(o);
    h.Step(3);
    EXPECT_EQ(ticks, 4) << "no resume once its component is destroyed";
    // The handle can still be queried after the component that ran the routine has been destroyed.
    EXPECT_FALSE(r.running());
}

Routine Watch(Timeline& t, bool& flag) {
    // The lambda reads the caller's flag by reference at each check, which is how a change made
    // between steps ends the wait.
    co_await Until([&] { return flag; });
    t.Mark("until");
    co_await While([&] { return flag; });
    t.Mark("while");
}

TEST_F(RoutineTest, ConditionWaitsAreCheckedFromTheNextFrameOn) {
    Timeline t;
    bool flag = true;
    int64_t start = h.engine().time().frameCount - 1;
    host->StartRoutine(Watch(t, flag));
    h.Step(1);
    EXPECT_EQ(t.FrameOf("until"), start + 1) << "already true: the next frame";
    // The second wait began in the frame that ended the first. The flag is still true, so five
    // more frames must not release it.
    h.Step(5);
    EXPECT_EQ(t.FrameOf("while"), -1);
    flag = false;
    h.Step(1);
    EXPECT_NE(t.FrameOf("while"), -1);
}

Routine StopsItself(Host* h, int& after) {
    co_await NextFrame();
    h->StopAllRoutines();  // kills this very routine: it must not crash, and nothing after runs
    ++after;
    co_await NextFrame();
    ++after;
}

TEST_F(RoutineTest, ARoutineMayEndItselfSafely) {
    int after = 0;
    host->StartRoutine(StopsItself(host, after));
    h.Step(3);
    // Both outcomes are accepted: 0 if the routine ends inside the stop call, 1 if it runs on to
    // its next wait. A 2 would mean it was resumed after being stopped.
    EXPECT_LE(after, 1) << "ends at its next wait at the latest";
}

class Watcher : public Component {
  public:
    int frames = 0;
    Routine WaitWhileAlive() {
        Ref<Watcher> self = this;
        // The reference is tested first, so the short circuit avoids touching frames once the
        // component is gone. Each check adds one: the first four give true and the fifth makes 5 <
        // 5 false, which ends the wait with frames at 5.
        auto alive = [self, this] { return self && ++frames < 5; };  // named: see routine.h
        co_await While(alive);
    }
};

TEST_F(RoutineTest, APredicateHoldingAReferenceToItsComponentOutlivesNothing) {
    // This reference does not keep the object alive; it turns false once the object is destroyed,
    // which the last check uses.
    Ref<GameObject> o = h.engine().CreateObject("Watcher");
    auto* w = o->AddComponent<Watcher>();
    w->StartRoutine(w->WaitWhileAlive());
    h.Step(10);
    EXPECT_EQ(w->frames, 5);
    h.engine().Destroy(o.get());
    h.Step(2);
    EXPECT_FALSE(o) << "destroyed cleanly (run under the address sanitizer)";
}

}  // namespace
