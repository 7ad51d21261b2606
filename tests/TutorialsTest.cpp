/*
 * Puts the tutorial components into a small scene and checks, frame by frame, when a tutorial
 * shows, whether it stops time and which touch takes it down. A table sends the three closers
 * through the same steps: fill the store, perhaps hold a touch, show the screen, touch it, then
 * read back the screen, the time scale and the stored key. Screens stay inactive while they are
 * put together, so activation is the moment from which a test counts frames. The timer tests join
 * the component that shows a screen with the one that closes it.
 */
#include "support/GameTestContext.h"

#include "Scripts/DisableRedBtn.h"
#include "Scripts/DisableTimerTutor.h"
#include "Scripts/GoldTutor.h"
#include "Scripts/Keys.h"
#include "Scripts/TimerTutor.h"
#include "Scripts/TutorBehav.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// A hidden screen with a window as its first child; `closer` is added to the
/// screen itself, or to the window for DisableTimerTutor (it closes its parent).
struct TutorScene : GameTestContext {
    engine::SceneObject* screen = nullptr;
    engine::SceneObject* window = nullptr;

    TutorScene()
    {
        screen = &Object("Screen");
        // Hidden before a component is added, so the test can set the store, the touch and the
        // time scale first and then let the component wake in SetActive(true).
        screen->SetActive(false);
        window = &Object("Window", screen);
    }

    // Down and up use the same point, so a release never looks like a drag.
    void Touch(bool down)
    {
        if (down) {
            Input().PointerDown(glm::vec2(10.0f, 10.0f));
        } else {
            Input().PointerUp(glm::vec2(10.0f, 10.0f));
        }
    }
    /// A touch that goes down and stays down across the next frames.
    void Press() { Touch(true); }
    void Release() { Touch(false); }
};

// Picks the component under test; the switch in the test also picks the object that carries it.
enum class Closer { TutorBehav, DisableTimerTutor, GoldTutor };

struct CloseCase {
    std::string name;
    Closer closer;
    /// The key "Tutor" is in the store before the screen shows.
    bool tutorKey;
    /// The touch went down before the screen was shown and is still held.
    bool heldOver;
    bool closes;
};

class TutorialClosers : public ::testing::TestWithParam<CloseCase> {};

// Checks what each closer takes for a touch. A touch held over from before the screen closes
// TutorBehav, while the other two wait for a press made after they are up.
TEST_P(TutorialClosers, CloseOnTheirKindOfTouch)
{
    const CloseCase& c = GetParam();
    TutorScene scene;
    // Stored before the component exists, so the key is there however early the component looks
    // for it.
    if (c.tutorKey) {
        scene.store.SetInt(game::keys::TUTOR, 1);
    }
    switch (c.closer) {
    case Closer::TutorBehav: scene.screen->AddComponent<game::TutorBehav>(); break;
    case Closer::DisableTimerTutor: scene.window->AddComponent<game::DisableTimerTutor>(); break;
    case Closer::GoldTutor: scene.screen->AddComponent<game::GoldTutor>(); break;
    }
    if (c.heldOver) {
        scene.Press();
        // This frame uses up the moment of the press: once the screen shows, the touch is merely
        // held.
        scene.Frame();
    }
    // The pausing tutorials start from 0 so that a return to 1 can be seen; the gold one does not
    // pause and runs at 1.
    scene.Scene().SetTimeScale(c.closer == Closer::GoldTutor ? 1.0f : 0.0f);
    scene.screen->SetActive(true);
    if (!c.heldOver) {
        // Idle frames first, so a screen that closes by itself is not mistaken for one closed by
        // the press.
        scene.Frames(3);
        ASSERT_TRUE(scene.screen->ActiveSelf()) << "nothing closes it before a touch";
        scene.Press();
    }
    scene.Frames(3);

    EXPECT_EQ(!scene.screen->ActiveSelf(), c.closes);
    if (c.closes && c.closer != Closer::GoldTutor) {
        EXPECT_FALSE(scene.window->ActiveSelf()) << "its window goes with it";
        EXPECT_EQ(scene.Scene().TimeScale(), 1.0f) << "time runs again";
    }
    if (!c.closes && c.closer != Closer::GoldTutor) {
        EXPECT_EQ(scene.Scene().TimeScale(), 0.0f);
    }
    // The key is there afterwards either because it was stored at the start or because the closing
    // touch wrote it.
    if (c.closer == Closer::TutorBehav) {
        EXPECT_EQ(scene.store.HasKey(game::keys::TUTOR), c.tutorKey || c.closes);
    }

    // The touch held across frames closes nothing that was left up.
    if (!c.closes) {
        scene.Frames(30);
        EXPECT_TRUE(scene.screen->ActiveSelf());
    }
}

// Columns are name, closer, key stored, touch held over, closes. With the key stored, TutorBehav
// stays up under both kinds of touch, but the timer closer still closes.
INSTANTIATE_TEST_SUITE_P(
    Tutorials, TutorialClosers,
    ::testing::Values(CloseCase{"TutorBehavOnATouch", Closer::TutorBehav, false, false, true},
                      CloseCase{"TutorBehavOnATouchHeldOver", Closer::TutorBehav, false, true, true},
                      CloseCase{"TutorBehavIgnoresTouchesOnceTutorExists", Closer::TutorBehav, true, false, false},
                      CloseCase{"TutorBehavIgnoresHeldTouchesOnceTutorExists", Closer::TutorBehav, true, true, false},
                      CloseCase{"TimerCloserOnAPress", Closer::DisableTimerTutor, false, false, true},
                      CloseCase{"TimerCloserWithTutorPresent", Closer::DisableTimerTutor, true, false, true},
                      CloseCase{"TimerCloserNotOnATouchHeldOver", Closer::DisableTimerTutor, false, true, false},
                      CloseCase{"GoldOnAPress", Closer::GoldTutor, false, false, true},
                      CloseCase{"GoldNotOnATouchHeldOver", Closer::GoldTutor, false, true, false}),
    [](const auto& param) { return param.param.name; });

// The stored key affects closing, not pausing: time stops in both rounds, and five frames without
// a touch leave the store as it was.
TEST(TutorBehav, PausesEveryTimeItIsShown)
{
    for (const bool tutorKey : {false, true}) {
        TutorScene scene;
        if (tutorKey) {
            scene.store.SetInt(game::keys::TUTOR, 1);
        }
        scene.screen->AddComponent<game::TutorBehav>();
        scene.screen->SetActive(true);
        EXPECT_EQ(scene.Scene().TimeScale(), 0.0f);
        scene.Frames(5);
        EXPECT_TRUE(scene.screen->ActiveSelf());
        EXPECT_EQ(scene.store.HasKey(game::keys::TUTOR), tutorKey) << "only a touch writes \"Tutor\"";
    }
}

TEST(TutorBehav, AfterATouchRelease)
{
    // A tap (down and up between two frames) is one held frame: enough to close.
    TutorScene scene;
    scene.screen->AddComponent<game::TutorBehav>();
    scene.screen->SetActive(true);
    scene.Press();
    scene.Release();
    scene.Frames(2);
    EXPECT_FALSE(scene.screen->ActiveSelf());
    EXPECT_EQ(scene.store.GetInt(game::keys::TUTOR), 1);
}

struct TimerScene : TutorScene {
    engine::SceneObject* pointer = nullptr;

    TimerScene()
    {
        // The closer sits on the window, one level below the screen that TimerTutor shows.
        window->AddComponent<game::DisableTimerTutor>();
        pointer = &Object("ClockPointer");
        pointer->SetActive(false);
        engine::SceneObject& holder = Object("Level");
        // Inactive while the two references are filled in, so TimerTutor does not start with them
        // empty.
        holder.SetActive(false);
        auto& timer = holder.AddComponent<game::TimerTutor>();
        timer.timerTutor = *screen;
        timer.tutor = *pointer;
        holder.SetActive(true);
    }
};

// 2.9 s and then 0.2 s more put the three second mark between the two checks.
TEST(TimerTutor, ShowsThreeSecondsAfterItFirstRunsAndPauses)
{
    TimerScene scene;
    scene.Seconds(2.9f);
    EXPECT_FALSE(scene.screen->ActiveSelf());
    EXPECT_EQ(scene.Scene().TimeScale(), 1.0f);
    scene.Seconds(0.2f);
    EXPECT_TRUE(scene.screen->ActiveSelf());
    EXPECT_TRUE(scene.pointer->ActiveSelf());
    EXPECT_EQ(scene.Scene().TimeScale(), 0.0f);

    // Time stands at 0 here, so the closer has to react to frames and not to scaled time.
    scene.Press();
    scene.Frames(2);
    EXPECT_FALSE(scene.screen->ActiveSelf()) << "the closer on its window closes the screen";
    EXPECT_EQ(scene.Scene().TimeScale(), 1.0f);
}

TEST(TimerTutor, ThreeSecondsOfScaledTime)
{
    TimerScene scene;
    // Lets the wait begin at normal speed. The ten seconds at scale 0 then add nothing, and 3.1 s
    // at scale 1 are enough to show the screen.
    scene.Frame();
    scene.Scene().SetTimeScale(0.0f);
    scene.Seconds(10.0f);
    EXPECT_FALSE(scene.screen->ActiveSelf());
    scene.Scene().SetTimeScale(1.0f);
    scene.Seconds(3.1f);
    EXPECT_TRUE(scene.screen->ActiveSelf());
}

// The first frame writes the key, and a tutorial added later finds it and hides. No touch is
// involved.
TEST(GoldTutor, ShowsOncePerInstallation)
{
    GameTestContext context;
    engine::SceneObject* first = &context.Object("Gold");
    first->AddComponent<game::GoldTutor>();
    context.Frame();
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_EQ(context.store.GetInt(game::keys::GOLD_TUTOR), 1);
    EXPECT_EQ(context.Scene().TimeScale(), 1.0f) << "the gold tutorial does not pause";

    // A second gold tutorial (the menu built again) hides itself in its first frame.
    engine::SceneObject& again = context.Object("GoldAgain");
    again.AddComponent<game::GoldTutor>();
    context.Frame();
    EXPECT_FALSE(again.ActiveSelf());
    EXPECT_TRUE(first->ActiveSelf()) << "the one already up stays until touched";
}

TEST(DisableRedBtn, HidesItsButton)
{
    GameTestContext context;
    engine::SceneObject& red = context.Object("RedButton");
    engine::SceneObject& o = context.Object("Hint");
    auto& hint = o.AddComponent<game::DisableRedBtn>();
    hint.redBtn = red;
    // Found by its registered name and called through the registry, so a missing registration
    // fails the test too.
    const engine::OperationInfo* op = context.registry.Find<game::DisableRedBtn>()->Operation("DisableRed");
    ASSERT_NE(op, nullptr);
    op->call(hint, {});
    EXPECT_FALSE(red.ActiveSelf());
    context.Scene().Destroy(red);
    // After this frame the button is gone while the hint still refers to it; the second call only
    // has to return without harm.
    context.Frame();
    op->call(hint, {});
}

} // namespace
