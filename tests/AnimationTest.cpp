/*
 * Drives the Animator through scene frames of a sixtieth of a second and checks which state it is
 * in and how far that state has played. Machines are written as text: states with an optional
 * length and speed parameter, and transitions with their conditions. Tests get an animator from
 * the fixture's Make, change parameters, run frames and then read the state, since a parameter
 * takes effect on the next tick. Two tables cover condition kinds and playback speed; the
 * remaining tests cover triggers, transition order, machines at rest, rebuilding, entries that do
 * not parse and access through the type registry.
 */
#include "platform/Engine.h"
#include "platform/animation/Animator.h"
#include "tests/support/AnimatorFixture.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using testsupport::AnimatorFixture;

// ---- transitions on each kind of parameter -----------------------------------------------

struct Step {
    // Runs before the frame of its step; an empty function lets a frame pass with no change.
    std::function<void(Animator&)> set;
    const char* expected;
};

struct TransitionCase {
    const char* name;
    // Must not be empty: the first entry is the state the machine is expected to start in.
    std::vector<std::string> states;
    std::vector<std::string> transitions;
    std::vector<Step> steps;
};

class TransitionTable : public AnimatorFixture, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTable, StateAfterEachStep)
{
    const TransitionCase& c = GetParam();
    Animator& a = Make(c.states, c.transitions);
    // Checked before the test runs a frame: the first state listed is already current.
    EXPECT_EQ(a.CurrentState(), c.states.front());
    EXPECT_TRUE(a.Problems().empty());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        c.steps[i].set(a);
        scene->Frame(kFrame);
        EXPECT_EQ(a.CurrentState(), c.steps[i].expected) << "after step " << i;
    }
}

// FloatSign shows one transition per frame: at -1 Forward goes to Still because -1 is below 0.5,
// and the next frame, with nothing set, goes on to Backward because -1 is below 0. In
// SeveralConditions isRun alone is not enough; Speed 3 completes the pair, and clearing isRun
// later does not leave Dash, which waits for its exit.
INSTANTIATE_TEST_SUITE_P(
    Animation, TransitionTable,
    ::testing::Values(
        TransitionCase{"Bool",
                       {"Idle", "Run"},
                       {"Idle->Run: bool isRun true", "Run->Idle: bool isRun false"},
                       {{[](Animator& a) { a.SetBool("isRun", false); }, "Idle"},
                        {[](Animator& a) { a.SetBool("isRun", true); }, "Run"},
                        {[](Animator&) {}, "Run"},
                        {[](Animator& a) { a.SetBool("isRun", false); }, "Idle"}}},
        TransitionCase{"FloatSign",
                       {"Still", "Forward", "Backward"},
                       {"Still->Forward: float RunSpeed >0", "Still->Backward: float RunSpeed <0",
                        "Forward->Still: float RunSpeed <0.5", "Backward->Still: float RunSpeed > -0.5"},
                       {{[](Animator& a) { a.SetFloat("RunSpeed", 0.0f); }, "Still"},
                        {[](Animator& a) { a.SetFloat("RunSpeed", 1.0f); }, "Forward"},
                        {[](Animator& a) { a.SetFloat("RunSpeed", -1.0f); }, "Still"},
                        {[](Animator&) {}, "Backward"},
                        {[](Animator& a) { a.SetFloat("RunSpeed", 0.0f); }, "Still"}}},
        TransitionCase{"TriggerFromAnyState",
                       {"Idle", "Run", "Death"},
                       {"Idle->Run: bool isRun true", "Any->Death: trigger Death"},
                       {{[](Animator& a) { a.SetBool("isRun", true); }, "Run"},
                        {[](Animator& a) { a.SetTrigger("Death"); }, "Death"},
                        {[](Animator& a) { a.SetBool("isRun", false); }, "Death"}}},
        TransitionCase{"SeveralConditions",
                       {"Idle", "Dash"},
                       {"Idle->Dash: bool isRun true, float Speed >2", "Dash->Idle: exit"},
                       {{[](Animator& a) { a.SetBool("isRun", true); }, "Idle"},
                        {[](Animator& a) { a.SetFloat("Speed", 3.0f); }, "Dash"},
                        {[](Animator& a) { a.SetBool("isRun", false); }, "Dash"}}}),
    [](const ::testing::TestParamInfo<TransitionCase>& p) { return std::string(p.param.name); });

TEST_F(AnimatorFixture, TriggerIsConsumedByTheTransitionItFires)
{
    // Attack lasts 0.5 s, which is 30 frames, so the 31 run below carry it past its exit.
    Animator& a = Make({"Run", "Attack 0.5", "Death"},
                       {"Run->Attack: trigger Attack", "Attack->Run: exit", "Any->Death: trigger Death"});
    a.SetTrigger("Attack");
    EXPECT_TRUE(a.GetTrigger("Attack"));
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Attack");
    EXPECT_FALSE(a.GetTrigger("Attack"));

    // Half a second later the attack has played once and goes back; the used
    // trigger does not send it round again.
    Frames(31);
    EXPECT_EQ(a.CurrentState(), "Run");
    Frames(5);
    EXPECT_EQ(a.CurrentState(), "Run");

    // A trigger that fires nothing stays set until it does, or until reset.
    a.SetTrigger("Death");
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Death");
    // Run->Attack does not apply in Death, so this trigger stays set through the frames below
    // until it is reset.
    a.SetTrigger("Attack");
    Frames(3);
    EXPECT_EQ(a.CurrentState(), "Death");
    EXPECT_TRUE(a.GetTrigger("Attack"));
    a.ResetTrigger("Attack");
    EXPECT_FALSE(a.GetTrigger("Attack"));
    // "Any" never re-enters the state it is in, so a second Death waits unused.
    a.SetTrigger("Death");
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Death");
    // Three ticks from Frames(3) and one more after the second trigger. State time counts plays of
    // the state, so 4/60 also shows that a state written without a length lasts one second.
    EXPECT_NEAR(a.StateTime(), 4.0f / 60.0f, 1e-4f); // four ticks since Death was entered: not entered again
}

TEST_F(AnimatorFixture, OneTransitionPerTickAndAnyStateFirst)
{
    // go stays true for the whole test, so A->B and B->C both hold at once, yet a frame takes one
    // of them.
    Animator& a = Make({"A", "B", "C", "Hurt"},
                       {"A->B: bool go true", "B->C: bool go true", "Any->Hurt: bool hurt true", "Hurt->A: bool hurt false"});
    a.SetBool("go", true);
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) {
        scene->Frame(kFrame);
        seen.push_back(a.CurrentState());
    }
    a.SetBool("hurt", true);
    scene->Frame(kFrame);
    seen.push_back(a.CurrentState());
    // Three frames take three transitions: Hurt to A, then A to B and B to C again, because go is
    // still set.
    a.SetBool("hurt", false);
    for (int i = 0; i < 3; ++i) {
        scene->Frame(kFrame);
        seen.push_back(a.CurrentState());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "C", "Hurt", "A", "B", "C"}));
}

TEST_F(AnimatorFixture, AMachineAtRestLooksAgainAtEveryChangeOfWhatItsConditionsRead)
{
    // Ticks that fired nothing, with nothing changed since, are not evaluated
    // again: each kind of change below must still be seen on the next tick.
    Animator& a = Make({"Idle", "Run", "Hit 0.1"},
                       {"Idle->Run: bool isRun true", "Run->Idle: bool isRun false", "Idle->Hit: float pain >1", "Hit->Idle: exit"});
    Frames(5);
    a.SetBool("isRun", false); // the same value: still at rest
    Frames(2);
    EXPECT_EQ(a.CurrentState(), "Idle");
    a.SetBool("isRun", true);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Run");

    a.Play("Idle"); // isRun still true: Idle->Run holds again
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Run");

    // Three frames bring the machine back to Idle and to rest, so that pain alone has to wake it.
    a.SetBool("isRun", false);
    Frames(3);
    a.SetFloat("pain", 2.0f);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Hit");
    // Cleared before Hit ends, or Idle->Hit would hold again on return. Hit lasts 0.1 s, six
    // frames, so eight leave some room.
    a.SetFloat("pain", 0.0f);
    Frames(8); // the exit needs the state's time, looked at every tick
    EXPECT_EQ(a.CurrentState(), "Idle");

    Frames(3);
    // isRun is already false and is not set again, so the rebuild itself has to make the machine
    // look at its transitions.
    a.transitions = {"Idle->Run: bool isRun false"};
    a.Rebuild();
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Run") << "a new definition is evaluated";
}

// ---- playback speed --------------------------------------------------------------------------

struct SpeedCase {
    float speed;
    float timeScale;
    // Value of the parameter that the state names after the asterisk; it multiplies the playback
    // speed.
    float runSpeed;
    // Equals speed times timeScale times runSpeed, since half a second is one full play: 1.3 gives
    // 1.3 plays, and 2 with a runSpeed of -1 gives -2.
    float expectedTime; // after 0.5 s of frames, state of length 0.5
};

class PlaybackSpeedTable : public AnimatorFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PlaybackSpeedTable, StateTimeAdvancesWithScaledTimeSpeedAndStateParameter)
{
    const SpeedCase& c = GetParam();
    Animator& a = Make({"Run 0.5 *RunSpeed"}, {});
    a.SetSpeed(c.speed);
    a.SetFloat("RunSpeed", c.runSpeed);
    scene->SetTimeScale(c.timeScale);
    scene->Frame(kFrame); // first frame: FirstRun and the first tick
    // Measured from here so that whatever the first frame added does not count.
    const float start = a.StateTime();
    Frames(30);
    EXPECT_NEAR(a.StateTime() - start, c.expectedTime, 1e-3f);
    // The getter returns the speed as set, without the time scale or the state's parameter.
    EXPECT_FLOAT_EQ(a.Speed(), c.speed);
}

// With no transition to leave by, state time is neither wrapped nor clamped: it passes 1 and also
// runs below zero.
INSTANTIATE_TEST_SUITE_P(Animation, PlaybackSpeedTable,
                         ::testing::Values(SpeedCase{1.0f, 1.0f, 1.0f, 1.0f}, SpeedCase{1.3f, 1.0f, 1.0f, 1.3f},
                                           SpeedCase{0.0f, 1.0f, 1.0f, 0.0f}, SpeedCase{1.0f, 0.0f, 1.0f, 0.0f},
                                           SpeedCase{1.0f, 0.5f, 1.0f, 0.5f}, SpeedCase{1.0f, 1.0f, -1.0f, -1.0f},
                                           SpeedCase{2.0f, 1.0f, -1.0f, -2.0f}));

TEST_F(AnimatorFixture, SpeedDecidesWhenAnExitTransitionFires)
{
    // Throw has no length and so lasts one second. After 40 frames slow has played 0.67 of it and
    // fast 1.33; 25 more bring slow to 1.08, past its exit.
    Animator& slow = Make({"Throw", "Idle"}, {"Throw->Idle: exit"});
    Animator& fast = Make({"Throw", "Idle"}, {"Throw->Idle"}); // no conditions: the same as exit
    fast.SetSpeed(2.0f);
    Frames(40); // 0.67 s
    EXPECT_EQ(slow.CurrentState(), "Throw");
    EXPECT_EQ(fast.CurrentState(), "Idle");
    Frames(25);
    EXPECT_EQ(slow.CurrentState(), "Idle");
}

// ---- parameters and definitions -----------------------------------------------------------

TEST_F(AnimatorFixture, UnknownParametersAreKeptButNotDefined)
{
    Animator& a = Make({"Idle", "Run"}, {"Idle->Run: bool isRun true"});
    // Assigning the field is followed by Rebuild, which takes the new list into the definition.
    a.parameters = {"bool isReady", "float RunSpeed"};
    a.Rebuild();
    a.SetBool("isGhost", true);
    a.SetFloat("Whatever", 2.0f);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_TRUE(a.GetBool("isGhost"));
    EXPECT_FLOAT_EQ(a.GetFloat("Whatever"), 2.0f);
    EXPECT_FALSE(a.GetBool("neverSet"));

    // isRun is known from the transition that reads it, the other two from the parameter list.
    // Setting a value, as for isGhost, stores it but defines nothing.
    for (const char* known : {"isRun", "isReady", "RunSpeed"}) {
        EXPECT_TRUE(a.HasParameter(known)) << known;
    }
    EXPECT_FALSE(a.HasParameter("isGhost"));
    EXPECT_TRUE(a.HasState("Run"));
    EXPECT_FALSE(a.HasState("Walk"));
}

TEST_F(AnimatorFixture, EntriesThatDoNotParseAreListedAndSkipped)
{
    // Created before the animator so that it is listening whenever the entries are parsed and the
    // warnings are logged.
    log::ScopedLogCapture capture;
    Animator& a = Make({"Idle", "Run fast", "Walk"},
                       {"Idle->Walk bool go true", "Idle->Fly: bool go true", "Idle->Walk: bool go maybe",
                        "Idle->Walk: float speed =1", "Idle->Walk: bool go true"});
    a.parameters = {"int count"};
    a.SetBool("go", true);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Walk"); // the one good transition still works
    // One state with a length that is no number, four transitions (no colon, unknown state, bad
    // bool value, bad comparison) and one parameter of an unknown type.
    EXPECT_EQ(a.Problems().size(), 6u);
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "animation: /Body: transition \"Idle->Fly: bool go true\": unknown state \"Fly\""));
}

TEST_F(AnimatorFixture, DefinitionFromContentFieldsAndOperations)
{
    SceneObject& o = scene->CreateObject("Legs");
    // Kept inactive while the fields are filled in, so the definition is complete when the object
    // is activated.
    o.SetActive(false);
    Animator& a = o.AddComponent<Animator>();
    const TypeInfo& type = *registry.Find("Animator");
    ASSERT_TRUE(type.Field("states")->set(a, FieldValue(FieldList{std::string("Idle"), std::string("Hit")})));
    ASSERT_TRUE(type.Field("transitions")->set(a, FieldValue(FieldList{std::string("Idle->Hit: trigger Hit")})));
    ASSERT_TRUE(type.Field("speed")->set(a, FieldValue(1.5f)));
    o.SetActive(true);

    type.Operation("SetTrigger")->call(a, std::string("Hit"));
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Hit");
    // Play enters the state at once, with no frame in between, and starts its time at zero.
    type.Operation("Play")->call(a, std::string("Idle"));
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_FLOAT_EQ(a.StateTime(), 0.0f);
    EXPECT_FLOAT_EQ(a.Speed(), 1.5f);
}

} // namespace
