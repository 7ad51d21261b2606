// The animator's parameter store: values kept in the component itself for the
// first few names and on a list for the rest must behave alike, and what a
// tick reads of the current state must follow every way of entering a state.

#include "platform/Engine.h"
#include "platform/animation/Animator.h"
#include "tests/support/AnimatorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using testsupport::AnimatorFixture;

/// "p0" ... "p<n-1>": more names than the component holds inline.
std::vector<std::string> Names(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    return names;
}

constexpr int kManyParameters = 9;

// ---- each place in the store -------------------------------------------------------------

class ParameterPlaceTable : public AnimatorFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ParameterPlaceTable, ValuesReadBackAndWakeAMachineAtRest)
{
    // Idle leaves for Run on the one parameter under test; the others are
    // declared before it, so it sits at its place in the store.
    const int place = GetParam();
    const std::vector<std::string> names = Names(kManyParameters);
    Animator& a = Make({"Idle", "Run", "Hit 0.1"},
                       {"Idle->Run: bool " + names[static_cast<size_t>(place)] + " true", "Run->Hit: trigger " + names[static_cast<size_t>(place)],
                        "Hit->Idle: float " + names[static_cast<size_t>(place)] + " <0"});
    for (const std::string& name : names) {
        a.SetFloat(name, 1.0f);
    }
    Frames(3);
    ASSERT_EQ(a.CurrentState(), "Idle");
    const std::string& name = names[static_cast<size_t>(place)];

    a.SetBool(name, false); // no change: the machine stays at rest
    Frames(2);
    EXPECT_EQ(a.CurrentState(), "Idle");
    a.SetBool(name, true);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Run");
    a.SetTrigger(name);
    EXPECT_TRUE(a.GetTrigger(name));
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Hit");
    EXPECT_FALSE(a.GetTrigger(name)) << "consumed by the transition it fired";
    a.SetBool(name, false);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Hit");
    a.SetFloat(name, -1.0f);
    Frames(2);
    EXPECT_EQ(a.CurrentState(), "Idle");

    // Each kind under that name is its own value, and no other name moved.
    EXPECT_FALSE(a.GetBool(name));
    EXPECT_FLOAT_EQ(a.GetFloat(name), -1.0f);
    for (const std::string& other : names) {
        if (other != name) {
            EXPECT_FLOAT_EQ(a.GetFloat(other), 1.0f) << other;
            EXPECT_FALSE(a.GetTrigger(other)) << other;
        }
    }
}

TEST_P(ParameterPlaceTable, ASetByPlaceActsAsTheSetByNameAndKeepsItsPlaceOverARebuild)
{
    const int place = GetParam();
    const std::vector<std::string> names = Names(kManyParameters);
    const std::string& name = names[static_cast<size_t>(place)];
    Animator& a = Make({"Idle", "Run"}, {"Idle->Run: bool " + name + " true", "Run->Idle: bool " + name + " false"});
    for (const std::string& other : names) {
        a.SetFloat(other, 1.0f);
    }
    Frames(3);
    const uint32_t slot = a.ParameterSlot(name);

    a.SetBoolAt(slot, true);
    EXPECT_TRUE(a.GetBool(name));
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Run") << "the machine at rest looked again";

    a.Rebuild();
    EXPECT_EQ(a.ParameterSlot(name), slot);
    scene->Frame(kFrame);
    ASSERT_EQ(a.CurrentState(), "Run");
    a.SetBoolAt(slot, false);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Idle");
    for (const std::string& other : names) {
        EXPECT_FALSE(a.GetBool(other)) << other;
        EXPECT_FLOAT_EQ(a.GetFloat(other), 1.0f) << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Animation, ParameterPlaceTable, ::testing::Values(0, 3, 4, 5, kManyParameters - 1));

TEST_F(AnimatorFixture, APlaceTakenForANewNameHoldsItAndAPlaceNeverGivenIsIgnored)
{
    Animator& a = Make({"Idle", "Run"}, {"Idle->Run: bool isRun true"});
    a.SetBool("isRun", false);
    const uint32_t fresh = a.ParameterSlot("fresh");
    EXPECT_NE(fresh, a.ParameterSlot("isRun"));
    a.SetBoolAt(fresh, true);
    EXPECT_TRUE(a.GetBool("fresh"));
    EXPECT_FALSE(a.GetBool("isRun"));

    a.SetBoolAt(fresh + 1, true);
    a.SetBoolAt(fresh + 40, true);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Idle") << "no place beyond those given was written";
    EXPECT_FALSE(a.GetBool("isRun"));
}

// ---- writes that change nothing, and NaN ---------------------------------------------------

TEST_F(AnimatorFixture, ANotANumberIsAChangeThatHoldsNoCondition)
{
    Animator& a = Make({"Idle", "Up", "Down"}, {"Idle->Up: float level >0", "Idle->Down: float level <0"});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 6; ++i) {
        a.SetFloat(Names(kManyParameters)[static_cast<size_t>(i)], 0.0f); // "level" goes to the list
    }
    a.SetFloat("level", nan);
    Frames(3);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_TRUE(std::isnan(a.GetFloat("level")));
    a.SetFloat("level", nan); // again: still no condition holds
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Idle");
    a.SetFloat("level", -2.0f);
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Down");
}

TEST_F(AnimatorFixture, ResetTriggerOnTheListKeepsTheMachineWhereItIs)
{
    Animator& a = Make({"Idle", "Hit"}, {"Idle->Hit: trigger late"});
    for (const std::string& name : Names(kManyParameters)) {
        a.SetTrigger(name);
    }
    a.SetTrigger("late");
    a.ResetTrigger("late");
    a.ResetTrigger("p7");
    Frames(2);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_FALSE(a.GetTrigger("late"));
    EXPECT_FALSE(a.GetTrigger("p7"));
    EXPECT_TRUE(a.GetTrigger("p8"));
    a.SetTrigger("late");
    scene->Frame(kFrame);
    EXPECT_EQ(a.CurrentState(), "Hit");
}

// ---- what a tick reads of the current state --------------------------------------------------

TEST_F(AnimatorFixture, ARebuildOrAPlayGivesTheTickTheNewStatesLengthSpeedAndExit)
{
    Animator& a = Make({"Run 0.5 *p6"}, {});
    for (const std::string& name : Names(kManyParameters)) {
        a.SetFloat(name, 1.0f);
    }
    a.SetFloat("p6", 2.0f); // the state's speed parameter, on the list
    scene->Frame(kFrame);
    float start = a.StateTime();
    Frames(15); // 0.25 s at twice the speed over 0.5 s
    EXPECT_NEAR(a.StateTime() - start, 1.0f, 1e-3f);

    // A new definition: shorter, no speed parameter, and an exit to leave it.
    a.states = {"Run 0.25", "Rest 2"};
    a.transitions = {"Run->Rest: exit"};
    const uint32_t revision = a.Revision();
    a.Rebuild();
    EXPECT_EQ(a.Revision(), revision + 1);
    EXPECT_FLOAT_EQ(a.GetFloat("p6"), 2.0f) << "values last over a rebuild";
    scene->Frame(kFrame);
    start = a.StateTime();
    Frames(6); // 0.1 s over 0.25 s
    EXPECT_NEAR(a.StateTime() - start, 0.4f, 1e-3f);
    Frames(10);
    EXPECT_EQ(a.CurrentState(), "Rest");
    start = a.StateTime();
    Frames(12); // 0.2 s over 2 s
    EXPECT_NEAR(a.StateTime() - start, 0.1f, 1e-3f);

    a.Play("Run");
    EXPECT_EQ(a.CurrentStateIndex(), 0);
    Frames(16);
    EXPECT_EQ(a.CurrentState(), "Rest") << "the exit of the state played is looked at every tick";
}

} // namespace
