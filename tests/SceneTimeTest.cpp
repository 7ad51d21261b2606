// Time: the scaled frame time, the fixed physics step and its accumulator, the
// global time scale, delayed calls, delayed destruction and stepwise routines.

#include "platform/tween/Tween.h"
#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

/// Counts how often it is destroyed: a local of a routine tells when the
/// routine's frame is freed.
struct FrameGuard {
    // Shared with the walker rather than pointing into it, so the count can still be raised and
    // read when the walker is already gone.
    std::shared_ptr<int> freed;
    // Runs both when a routine reaches its end and when its suspended frame is destroyed. A copied
    // guard would count a second time, so the routines build it in place.
    ~FrameGuard() { ++*freed; }
};

class Walker : public Component {
public:
    int steps = 0;
    /// Routine frames of this walker freed so far; outlives the walker.
    std::shared_ptr<int> freedCount = std::make_shared<int>(0);
    // Called from inside Walk after the step is counted. Tests use it to destroy or switch off the
    // object while its routine is running.
    std::function<void(Walker&)> onStep;

    int Freed() const { return *freedCount; }

    static void Describe(TypeBuilder<Walker>& t) { t.Field("steps", &Walker::steps); }

    /// Waits `wait` seconds `count` times, counting each step.
    Routine Walk(float wait, int count)
    {
        // Made when the body starts, not when Walk is called. A routine dropped before its first
        // resume therefore leaves the count unchanged.
        FrameGuard guard{freedCount};
        for (int i = 0; i < count; ++i) {
            // The wait comes before the count, so step n needs n full waits: Walk(0.5f, 3) steps
            // after 0.5, 1.0 and 1.5 scaled seconds.
            co_await Wait{wait};
            ++steps;
            if (onStep) {
                onStep(*this);
            }
        }
    }

    /// Runs `before` without waiting first, then walks.
    Routine StartWith(std::function<void(Walker&)> before)
    {
        // Stands ahead of the callback, so a routine ended by that callback is counted too.
        FrameGuard guard{freedCount};
        // The function is a by-value parameter and so lives in the routine's frame. A reference to
        // a temporary would dangle once the routine had suspended.
        before(*this);
        co_await Wait{0.1f};
        // Reached only if the routine outlives its first wait, so a count of 0 shows that it was
        // ended before.
        ++steps;
    }
};

class SceneTime : public SceneKit {
public:
    // Must come before any AddWalker call, which dereferences the result of looking Walker up in
    // this registry.
    SceneTime() { types.registry.Add<Walker>("Walker"); }

    Walker& AddWalker(SceneObject& object)
    {
        // Ownership moves to the object. The downcast holds because the component handed over was
        // made as a Walker on this same line.
        return static_cast<Walker&>(object.AddComponent(std::make_unique<Walker>(), *types.registry.Find<Walker>()));
    }
};

TEST_F(SceneTime, TimeScaleZeroStopsScaledTimersButNotTicks)
{
    auto& world = scene.AddService<StepCounter>();
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    Walker& w = AddWalker(o);
    // The routine and the delayed call below are both due after 0.5 s, which is 30 frames at full
    // scale. The tween lasts 60, so all three are still under way when time stops.
    w.StartRoutine(w.Walk(0.5f, 10));
    p.After(0.5f, &Probe::Bump);
    auto& tweens = scene.AddService<TweenRunner>();
    tweens.Move(o, glm::vec3(10.0f, 0.0f, 0.0f), 1.0f);
    Frames(3);
    const glm::vec3 before = o.GetTransform().Position();
    const double timeBefore = scene.GetTime().time;
    const int physicsBefore = world.steps;

    scene.SetTimeScale(0.0f);
    Frames(600);

    // Ticks go on while time stands still: 3 frames before the stop and 600 after it.
    EXPECT_EQ(p.ticks, 603);
    EXPECT_EQ(p.lastDelta, 0.0f);
    EXPECT_EQ(scene.GetTime().deltaTime, 0.0f);
    // The frame time stays unscaled, while the delta time derived from it drops to 0.
    EXPECT_FLOAT_EQ(scene.GetTime().frameTime, kFrame);
    EXPECT_EQ(scene.GetTime().time, timeBefore);
    EXPECT_NEAR(scene.GetTime().unscaledTime, 603 * kFrame, 1e-4);
    EXPECT_EQ(world.steps, physicsBefore);
    EXPECT_EQ(p.physicsSteps, physicsBefore);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(w.steps, 0);
    EXPECT_EQ(o.GetTransform().Position(), before);
    // The tween is held, not finished or dropped, so it can move on when the scale returns.
    EXPECT_EQ(tweens.ActiveCount(), 1u);

    scene.SetTimeScale(1.0f);
    // 3 + 30 = 33 scaled frames have now passed. That is beyond the 30 needed for the call and the
    // first step, but short of the 60 needed for a second step.
    Frames(30);
    EXPECT_EQ(p.value, 1);
    EXPECT_EQ(w.steps, 1);
    EXPECT_GT(world.steps, physicsBefore);
    EXPECT_GT(o.GetTransform().Position().x, before.x);
}

TEST_F(SceneTime, TimeScaleSetDuringAFrameCountsFromTheNextFrame)
{
    Probe& first = AddProbe(scene.CreateObject("First"), "first");
    Probe& second = AddProbe(scene.CreateObject("Second"), "second");
    Frames(1);
    // The scale changes in the middle of the frame, in the tick of the object created first. The
    // second probe then shows whether one frame can hand out two different deltas.
    first.hook = Once("tick", [this](Probe&) { scene.SetTimeScale(0.0f); });
    Frames(1);
    EXPECT_FLOAT_EQ(second.lastDelta, kFrame);
    // Read after the frame has ended: the scene's own delta also keeps the value the frame began
    // with.
    EXPECT_FLOAT_EQ(scene.GetTime().deltaTime, kFrame);
    Frames(1);
    EXPECT_EQ(second.lastDelta, 0.0f);
    EXPECT_EQ(first.lastDelta, 0.0f);
}

// The steps are the total expected after all the seconds of unscaled time. For 60 frames per
// second at scale 0.5 over 10 s that is 10 * 0.5 * 50 = 250.
struct StepCase {
    int framesPerSecond;
    float timeScale;
    int seconds;
    uint64_t steps;
};

class SceneFixedStep : public SceneKit, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SceneFixedStep, AccumulatorGivesFiftyStepsPerScaledSecond)
{
    const StepCase& c = GetParam();
    auto& world = scene.AddService<StepCounter>();
    Probe& p = AddProbe(scene.CreateObject("O"), "p");
    // Detaches the probes' log, since the longest case runs 600 * 60 = 36000 frames.
    Probe::log = nullptr;
    scene.SetTimeScale(c.timeScale);
    // Most of these rates have no exact float period, so rounding error adds up over the run. The
    // check after each second would show it as a missing or extra step.
    const float frameTime = 1.0f / static_cast<float>(c.framesPerSecond);
    // The expected count grows evenly: in the 250-step case it is 250 * 3 / 10 = 75 after three
    // seconds. Every case divides without remainder, so the integer division loses nothing.
    for (int second = 1; second <= c.seconds; ++second) {
        Frames(c.framesPerSecond, frameTime);
        // Checked every second: the count never drifts off by a step.
        ASSERT_EQ(scene.GetTime().physicsSteps, c.steps * static_cast<uint64_t>(second) / c.seconds)
            << "after " << second << " s";
    }
    // The service and the component count for themselves, so both must have been called once for
    // every step the scene reports.
    EXPECT_EQ(world.steps, static_cast<int>(c.steps));
    EXPECT_EQ(p.physicsSteps, static_cast<int>(c.steps));
    EXPECT_FLOAT_EQ(world.lastStep, Time::kFixedStep);
}

// The rates lie below, at and above the 50 steps per second. At 30 frames per second a frame owes
// about 1.67 steps and some frames run two; at 120 it owes about 0.42 and some run none.
INSTANTIATE_TEST_SUITE_P(Rates, SceneFixedStep,
                         ::testing::Values(StepCase{60, 1.0f, 10, 500}, StepCase{60, 1.0f, 600, 30000},
                                           StepCase{30, 1.0f, 10, 500}, StepCase{50, 1.0f, 10, 500},
                                           StepCase{100, 1.0f, 10, 500}, StepCase{120, 1.0f, 10, 500},
                                           StepCase{60, 0.5f, 10, 250}, StepCase{60, 2.0f, 10, 1000}));

TEST_F(SceneTime, LongFramesRunSeveralStepsAndNegativeOnesNone)
{
    scene.AddService<StepCounter>();
    // One frame of 0.1 s holds five steps of 0.02 s, and all of them run within that frame.
    scene.Frame(0.1f);
    EXPECT_EQ(scene.GetTime().physicsSteps, 5u);
    // A negative frame time counts as no time: it neither runs steps nor turns the clock back.
    scene.Frame(-1.0f);
    EXPECT_EQ(scene.GetTime().physicsSteps, 5u);
    EXPECT_NEAR(scene.GetTime().time, 0.1, 1e-6);
}

// The frame is the value of the scene's frame counter when the call must run, so 1 means the first
// frame after scheduling.
struct DelayCase {
    float delay;
    float timeScale;
    uint64_t frame;
};

class SceneDelayedCall : public SceneKit, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SceneDelayedCall, RunsInTheFrameItIsDue)
{
    const DelayCase& c = GetParam();
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    uint64_t ranIn = 0;
    // The hook hears of other events as well, so it filters for the bump before noting the frame.
    p.hook = [&](Probe&, std::string_view e) {
        if (e == "bump") {
            ranIn = scene.GetTime().frameCount;
        }
    };
    scene.SetTimeScale(c.timeScale);
    p.After(c.delay, &Probe::Bump);
    // The five frames beyond the due one would reveal a call that runs again, as the value must
    // still be 1.
    Frames(static_cast<int>(c.frame) + 5);
    EXPECT_EQ(ranIn, c.frame);
    EXPECT_EQ(p.value, 1);
}

// A call runs in the first frame whose scaled time reaches the delay. 0.02 s is longer than one
// frame and waits for the second, a delay of exactly one frame runs in the first, and a negative
// delay acts like zero. One second takes 120 frames at half scale and 30 at double.
INSTANTIATE_TEST_SUITE_P(Delays, SceneDelayedCall,
                         ::testing::Values(DelayCase{0.0f, 1.0f, 1}, DelayCase{-1.0f, 1.0f, 1},
                                           DelayCase{kFrame, 1.0f, 1}, DelayCase{0.02f, 1.0f, 2},
                                           DelayCase{0.5f, 1.0f, 30}, DelayCase{1.0f, 1.0f, 60},
                                           DelayCase{2.0f, 1.0f, 120}, DelayCase{1.0f, 0.5f, 120},
                                           DelayCase{1.0f, 2.0f, 30}));

TEST_F(SceneTime, DelayedCallByNameRunsTheRegisteredOperation)
{
    Probe& p = AddProbe(scene.CreateObject("O"), "p");
    // 0.1 s is six frames, so nothing may have happened after five.
    p.After(0.1f, "Bump");
    Frames(5);
    EXPECT_EQ(p.value, 0);
    Frames(1);
    EXPECT_EQ(p.value, 1);
}

TEST_F(SceneTime, DelayedCallRunsOnAnInactiveOrDisabledComponent)
{
    SceneObject& off = scene.CreateObject("Off");
    Probe& inactive = AddProbe(off, "i");
    SceneObject& on = scene.CreateObject("On");
    Probe& disabled = AddProbe(on, "d");
    inactive.After(0.5f, &Probe::Bump);
    disabled.After(0.5f, &Probe::Bump);
    // Both calls are already pending when their targets are switched off, which must not cancel
    // them.
    off.SetActive(false);
    disabled.SetEnabled(false);
    Frames(30);
    EXPECT_EQ(inactive.value, 1);
    EXPECT_EQ(disabled.value, 1);
}

TEST_F(SceneTime, DestructionCancelsADelayedCallEvenWhenTheSlotIsReused)
{
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "old");
    // One call is pending by method and one by name, so both forms have to be cancelled.
    p.After(0.5f, &Probe::Bump);
    p.After(0.5f, "Bump");
    scene.Destroy(o);
    // Destruction is carried out in this frame. Without it the old slots would still be taken when
    // the new object is made.
    Frames(1);
    // The freed slots are taken by a new object and component.
    Probe& fresh = AddProbe(scene.CreateObject("New"), "new");
    Take();
    // Well past the 30 frames at which the old calls were due. A call that knew its target by slot
    // alone would now bump the new probe.
    Frames(60);
    EXPECT_EQ(fresh.value, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "new:bump"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "old:bump"), 0);
}

TEST_F(SceneTime, DelayedCallPendingDestructionStillRunsThatFrame)
{
    SceneObject& o = scene.CreateObject("O");
    Probe& p = AddProbe(o, "p");
    // Due in the coming frame, the same one that carries out the destruction below. Delayed calls
    // must come before it in the frame.
    p.After(0.0f, &Probe::Bump);
    scene.Destroy(o);
    Frames(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p:bump"), 1);
}

TEST_F(SceneTime, DelayedDestroyWaitsScaledTime)
{
    SceneObject& o = scene.CreateObject("O");
    AddProbe(o, "p");
    // The reference can be asked whether the object lives after it has been freed, when the plain
    // C++ reference may no longer be used.
    ObjectRef ref = o.Ref();
    scene.Destroy(o, 1.0f);
    Frames(30);
    scene.SetTimeScale(0.0f);
    Frames(100);
    scene.SetTimeScale(1.0f);
    // 30 + 29 = 59 scaled frames have passed, as the 100 at scale zero add nothing. The next frame
    // completes the second.
    Frames(29);
    EXPECT_TRUE(ref.IsLive());
    // A destruction still waiting for its delay does not mark the object as pending.
    EXPECT_FALSE(o.IsDestroyPending());
    Frames(1);
    EXPECT_FALSE(ref.IsLive());
    EXPECT_EQ(log.back(), "p:deactivated");
}

TEST_F(SceneTime, RoutineWaitsScaledSeconds)
{
    Walker& w = AddWalker(scene.CreateObject("O"));
    w.StartRoutine(w.Walk(0.5f, 3));
    Frames(29);
    EXPECT_EQ(w.steps, 0);
    Frames(1);
    EXPECT_EQ(w.steps, 1);
    scene.SetTimeScale(0.5f);
    // At half scale the 0.5 s wait takes 60 frames instead of 30, so after 59 the step is still to
    // come.
    Frames(59);
    EXPECT_EQ(w.steps, 1);
    Frames(1);
    EXPECT_EQ(w.steps, 2);
    scene.SetTimeScale(1.0f);
    Frames(30);
    EXPECT_EQ(w.steps, 3);
    // The third step ends the loop, and the finished routine's frame is freed without waiting for
    // the walker to go.
    EXPECT_EQ(w.Freed(), 1);
}

TEST_F(SceneTime, WaitZeroResumesInTheNextFrame)
{
    SceneObject& o = scene.CreateObject("O");
    Walker& w = AddWalker(o);
    Probe& starter = AddProbe(o, "s");
    // Started from a tick, ahead of the step that resumes routines.
    starter.hook = Once("tick", [&w](Probe&) { w.StartRoutine(w.Walk(0.0f, 3)); });
    Frames(1);
    // The routine reached its zero wait during this frame's tick, and the resuming step came later
    // in the same frame. It must not be resumed there, or the count would already be 1.
    EXPECT_EQ(w.steps, 0);
    Frames(1);
    EXPECT_EQ(w.steps, 1);
    Frames(1);
    EXPECT_EQ(w.steps, 2);
}

TEST_F(SceneTime, DeactivationEndsARoutineForGood)
{
    SceneObject& o = scene.CreateObject("O");
    Walker& w = AddWalker(o);
    w.StartRoutine(w.Walk(0.1f, 100));
    Frames(6);
    EXPECT_EQ(w.steps, 1);
    o.SetActive(false);
    // No frame has to pass: a suspended routine is freed inside the call that deactivates the
    // object.
    EXPECT_EQ(w.Freed(), 1);
    o.SetActive(true);
    // Ten more waits would fit into these 60 frames, so an unchanged count shows that reactivation
    // does not revive the routine.
    Frames(60);
    EXPECT_EQ(w.steps, 1);
}

TEST_F(SceneTime, DeactivatingAParentEndsTheRoutinesBelow)
{
    SceneObject& parent = scene.CreateObject("P");
    Walker& w = AddWalker(scene.CreateObject("C", &parent));
    w.StartRoutine(w.Walk(0.1f, 100));
    // Only the parent is switched, yet the routine on the child ends at once.
    parent.SetActive(false);
    EXPECT_EQ(w.Freed(), 1);
}

TEST_F(SceneTime, DisablingTheOwnerDoesNotEndItsRoutine)
{
    Walker& w = AddWalker(scene.CreateObject("O"));
    w.StartRoutine(w.Walk(0.1f, 2));
    w.SetEnabled(false);
    // Twelve frames are 0.2 s, exactly the two waits of 0.1 s.
    Frames(12);
    EXPECT_EQ(w.steps, 2);
}

TEST_F(SceneTime, DestructionEndsARoutineAtTheEndOfTheFrame)
{
    SceneObject& o = scene.CreateObject("O");
    Walker& w = AddWalker(o);
    // A copy of the shared counter, because the walker is destroyed during the sixth frame and
    // must not be read afterwards.
    auto freed = w.freedCount;
    // Minus one tells a hook that never ran from one that saw a count of zero.
    int freedInStep = -1;
    w.onStep = [&](Walker& self) {
        scene.Destroy(self.Object());
        freedInStep = *freed;
    };
    w.StartRoutine(w.Walk(0.1f, 100));
    Frames(6);
    // Still live for the rest of the frame in which it was destroyed.
    EXPECT_EQ(freedInStep, 0);
    EXPECT_EQ(*freed, 1);
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST_F(SceneTime, RoutineThatSwitchesItsOwnObjectOff)
{
    SceneObject& o = scene.CreateObject("O");
    Walker& w = AddWalker(o);
    int freedDuringStep = -1;
    // Destroying a coroutine while it is running is undefined behaviour, so the deactivation has
    // to put off freeing this frame until the routine suspends or returns.
    w.onStep = [&](Walker& self) {
        self.Object().SetActive(false);
        // The routine is still running here: its frame goes once the step ends.
        freedDuringStep = self.Freed();
    };
    w.StartRoutine(w.Walk(0.1f, 100));
    Frames(6);
    EXPECT_EQ(freedDuringStep, 0);
    EXPECT_EQ(w.Freed(), 1);
    EXPECT_EQ(w.steps, 1);
    o.SetActive(true);
    Frames(60);
    EXPECT_EQ(w.steps, 1);
}

TEST_F(SceneTime, RoutineThatStopsItselfOrSwitchesOffBeforeItsFirstWait)
{
    const std::function<void(Walker&)> ends[] = {
        [](Walker& self) { self.StopRoutines(); },
        [](Walker& self) { self.Object().SetActive(false); },
    };
    for (const auto& end : ends) {
        SceneObject& o = scene.CreateObject("O");
        Walker& w = AddWalker(o);
        // The body runs up to its first wait inside this call, so the ending acts on a routine
        // that is still being started. Its frame must be gone when the call returns.
        w.StartRoutine(w.StartWith(end));
        EXPECT_EQ(w.Freed(), 1);
        // Matters for the case that switched the object off; the other one left it active.
        o.SetActive(true);
        Frames(30);
        EXPECT_EQ(w.steps, 0);
    }
}

TEST_F(SceneTime, RoutineOnAnInactiveObjectIsRefused)
{
    SceneObject& o = scene.CreateObject("O");
    o.SetActive(false);
    Walker& w = AddWalker(o);
    w.StartRoutine(w.Walk(0.0f, 5));
    // Dropped before its first line ran.
    EXPECT_EQ(w.Freed(), 0);
    o.SetActive(true);
    Frames(10);
    EXPECT_EQ(w.steps, 0);
}

TEST_F(SceneTime, StopRoutinesEndsOnlyThatComponentsRoutines)
{
    SceneObject& o = scene.CreateObject("O");
    Walker& a = AddWalker(o);
    Walker& b = AddWalker(o);
    a.StartRoutine(a.Walk(0.1f, 10));
    a.StartRoutine(a.Walk(0.1f, 10));
    b.StartRoutine(b.Walk(0.1f, 10));
    a.StopRoutines();
    // Two routines ran on this walker and each held its own guard. The other walker has a separate
    // counter.
    EXPECT_EQ(a.Freed(), 2);
    Frames(6);
    EXPECT_EQ(a.steps, 0);
    EXPECT_EQ(b.steps, 1);
}

TEST_F(SceneTime, SuspendedRoutinesAreFreedWithTheScene)
{
    // Declared outside the inner scope, because both are looked at after the scene and its walker
    // are gone.
    std::shared_ptr<int> freed;
    int steps = 0;
    {
        Scene inner(types.registry);
        auto& w = static_cast<Walker&>(
            inner.CreateObject("O").AddComponent(std::make_unique<Walker>(), *types.registry.Find<Walker>()));
        freed = w.freedCount;
        w.onStep = [&steps](Walker&) { ++steps; };
        // A wait of 5 s cannot end within the single frame run below, so the routine is suspended
        // when the scene is destroyed.
        w.StartRoutine(w.Walk(5.0f, 3));
        inner.Frame(kFrame);
    }
    EXPECT_EQ(*freed, 1);
    EXPECT_EQ(steps, 0);
}

} // namespace
} // namespace engine::scenetest
