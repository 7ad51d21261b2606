/*
 * Drives the soldier's movement, the camera that follows it and the overlay that hides the
 * joystick through whole game frames, and checks what those frames leave behind. MakeSoldier
 * builds the same small scene for the movement and camera tests. A test then sets the stick, lets
 * frames or seconds pass and reads back position, velocity, legs yaw and animator values. The legs
 * table covers the choice between running forwards and backwards one frame at a time, and the
 * tests after it cover longer runs, falling, pausing and objects destroyed midway.
 */
#include "support/BattleFixtures.h"

#include "Scripts/CameraTranslate.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/PlayerMove.h"

#include "platform/log/Log.h"
#include "platform/math/Math.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>

namespace {

/// The difference of two yaws the short way round, 0..180.
float YawGap(float a, float b)
{
    // Folds the gap into one turn first, then takes the shorter side: 359.98 against 0 gives 0.02,
    // so a yaw read just below a full turn still matches 0.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

/// The soldier: a body tagged "Player" with a first child that turns with the
/// gun, a separate legs model whose animator sits two levels down, and the
/// on-screen joystick.
struct Soldier {
    // The scene owns what these pointers refer to, so once a test destroys an object its pointer
    // here must not be used again.
    engine::SceneObject* player = nullptr;
    engine::SceneObject* upper = nullptr;
    // Created without a parent, so the legs stay with the player only because they are moved there
    // as the frames run.
    engine::SceneObject* legs = nullptr;
    engine::Animator* legsAnimator = nullptr;
    engine::RigidBody* body = nullptr;
    engine::SceneObject* joystickObject = nullptr;
    game::PlayerMove* move = nullptr;

    float LegsYaw() const { return engine::YawOf(legs->GetTransform().Rotation()); }
    float RunSpeed() const { return legsAnimator->GetFloat("RunSpeed"); }
};

// Gravity is off by default because most tests lay no ground: a falling soldier would keep its
// legs animating and spoil the checks on standing and running.
Soldier MakeSoldier(GameTestContext& ctx, float speed = 4.0f, bool gravity = false)
{
    Soldier s;
    s.joystickObject = &ctx.Object("Joystick");
    s.joystickObject->AddComponent<engine::Joystick>();

    s.legs = &ctx.Object("Legs");
    engine::SceneObject& model = ctx.Object("Model", s.legs);
    s.legsAnimator = &ctx.Object("Rig", &model).AddComponent<engine::Animator>();
    s.legsAnimator->parameters = {"float RunSpeed"};

    s.player = &battletest::Pending(ctx, "Player");
    s.player->SetTag("Player");
    s.player->GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    s.upper = &ctx.Object("Upper", s.player);
    s.body = &s.player->AddComponent<engine::RigidBody>();
    s.body->useGravity = gravity;
    // With all three axes frozen physics cannot turn the player, so the aim comes from the yaw a
    // test gives `upper` alone.
    s.body->freezeRotationX = s.body->freezeRotationY = s.body->freezeRotationZ = true;
    s.player->AddComponent<engine::CapsuleCollider>();
    s.move = &s.player->AddComponent<game::PlayerMove>();
    s.move->_joystick = s.joystickObject->GetComponent<engine::Joystick>();
    s.move->speed = speed;
    s.move->legs = s.legs;
    // Switched on last, so that anything PlayerMove does on activation already finds its joystick,
    // speed and legs set.
    s.player->SetActive(true);
    return s;
}

struct LegsCase {
    const char* name;
    glm::vec2 stick;
    // Yaw of the upper child in degrees. It decides the direction even with the stick released,
    // which counts as yaw 0: a body at 80 gives 1, one at 100 gives -1, and the legs face 0 in
    // both.
    float bodyYaw;
    /// Empty: the legs keep the rotation and "RunSpeed" they had.
    std::optional<float> legsYaw;
    // Not compared when `legsYaw` is empty; the test then expects the value it had set beforehand.
    float runSpeed;
};

class PlayerMoveLegs : public ::testing::TestWithParam<LegsCase> {};

// The plain difference between stick yaw and aim picks the case. Below 90 or above 270 the legs
// take the stick's yaw and run at 1; in between they face the opposite way and run at -1. Stick
// (1, -0.02) has yaw 91.146, so against aim 0 the legs show 91.146 + 180 = 271.146. At exactly 90
// or 270 nothing is written.
TEST_P(PlayerMoveLegs, TurnAndRunForwardsOrBackwardsAgainstTheAim)
{
    const LegsCase& c = GetParam();
    GameTestContext ctx;
    Soldier s = MakeSoldier(ctx);
    // What the legs showed before this frame.
    const float keptYaw = 33.0f;
    // Neither 33 here nor 7 below is a result in the table, so a kept value cannot be mistaken for
    // a freshly written one.
    s.legs->GetTransform().SetRotation(engine::YawRotation(keptYaw));
    s.legsAnimator->SetFloat("RunSpeed", 7.0f);
    s.upper->GetTransform().SetLocalRotation(engine::YawRotation(c.bodyYaw));
    ctx.Input().SetJoystick(c.stick);
    ctx.Frame();

    if (c.legsYaw) {
        EXPECT_LT(YawGap(s.LegsYaw(), *c.legsYaw), 0.05f) << "legs yaw " << s.LegsYaw();
        EXPECT_FLOAT_EQ(s.RunSpeed(), c.runSpeed);
    } else {
        EXPECT_LT(YawGap(s.LegsYaw(), keptYaw), 0.05f) << "legs yaw " << s.LegsYaw();
        EXPECT_FLOAT_EQ(s.RunSpeed(), 7.0f);
    }
}

// Joystick yaws: (0, 1) is 0, (1, 0) is 90, (0, -1) is 180, (-1, 0) is 270.
// A small sideways push puts the stick just either side of 90 or 270.
INSTANTIATE_TEST_SUITE_P(
    PlayerMove, PlayerMoveLegs,
    ::testing::Values(LegsCase{"AlongTheAim", {0.0f, 1.0f}, 0.0f, 0.0f, 1.0f},
                      LegsCase{"StraightAwayFromTheAim", {0.0f, -1.0f}, 0.0f, 0.0f, -1.0f},
                      LegsCase{"Exactly90", {1.0f, 0.0f}, 0.0f, std::nullopt, 0.0f},
                      LegsCase{"Exactly270", {-1.0f, 0.0f}, 0.0f, std::nullopt, 0.0f},
                      LegsCase{"JustBelow90", {1.0f, 0.02f}, 0.0f, 88.854f, 1.0f},
                      LegsCase{"JustAbove90", {1.0f, -0.02f}, 0.0f, 271.146f, -1.0f},
                      LegsCase{"JustBelow270", {-1.0f, -0.02f}, 0.0f, 88.854f, -1.0f},
                      LegsCase{"JustAbove270", {-1.0f, 0.02f}, 0.0f, 271.146f, 1.0f},
                      // The plain difference, not the short way round: 350 - 10 = 340 runs forwards.
                      LegsCase{"PlainDifferenceRunsForwards", {-0.17365f, 0.98481f}, 10.0f, 350.0f, 1.0f},
                      LegsCase{"BodyTurnedRunningBack", {0.0f, 1.0f}, 180.0f, 180.0f, -1.0f},
                      LegsCase{"ReleasedBodyBelow90", {0.0f, 0.0f}, 80.0f, 0.0f, 1.0f},
                      LegsCase{"ReleasedBodyBetween", {0.0f, 0.0f}, 100.0f, 0.0f, -1.0f},
                      LegsCase{"ReleasedBodyAbove270", {0.0f, 0.0f}, 300.0f, 0.0f, 1.0f}),
    [](const ::testing::TestParamInfo<LegsCase>& param) { return std::string(param.param.name); });

TEST(PlayerMove, RunsAlongTheStickWhileTheLegsFaceTheAim)
{
    GameTestContext ctx;
    Soldier s = MakeSoldier(ctx, 4.0f);
    // The per-frame line about the turn is a debug line: written only when verbose.
    const testsupport::ScratchDir logDir("bv-playermove");
    // The log checks below depend on this, so the test ends here if the log does not start.
    ASSERT_EQ(engine::log::InitLog(logDir / "brackenvale.log", true), std::nullopt);
    engine::log::ScopedLogCapture log;
    ctx.Input().SetJoystick(glm::vec2(0.0f, -1.0f));
    ctx.Seconds(0.5f);
    engine::log::ResetLog();

    const glm::vec3 at = s.player->GetTransform().Position();
    // 4 units a second for 0.5 s is 2 units; the tolerance of 0.1 equals 0.025 s of travel.
    EXPECT_NEAR(at.z, -2.0f, 0.1f);
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    EXPECT_NEAR(s.body->Velocity().z, -4.0f, 1e-4f);
    EXPECT_LT(YawGap(s.LegsYaw(), 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(s.RunSpeed(), -1.0f);
    EXPECT_FLOAT_EQ(s.legsAnimator->Speed(), 1.3f);
    // The legs are carried onto the player every frame.
    EXPECT_NEAR(glm::length(s.legs->GetTransform().Position() - at), 0.0f, 1e-5f);
    // 180 is the yaw of the stick (0, -1), and also its difference from the aim at 0.
    EXPECT_TRUE(log.Contains(engine::log::Level::Debug, "180"));
    EXPECT_FALSE(log.Contains(engine::log::Level::Info, "180"));
}

TEST(PlayerMove, ReleasedStickStopsTheRunButAFallKeepsTheLegsMoving)
{
    GameTestContext ctx;
    // Gravity is on in this test, so without ground the soldier would already be falling when the
    // legs are expected to stop.
    ctx.Ground();
    Soldier s = MakeSoldier(ctx, 4.0f, /*gravity=*/true);
    ctx.Input().SetJoystick(glm::vec2(1.0f, 0.0f));
    ctx.Seconds(1.0f);
    ctx.Input().SetJoystick(glm::vec2(0.0f));
    ctx.Seconds(0.5f);
    EXPECT_NEAR(s.body->Velocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(s.body->Velocity().z, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.legsAnimator->Speed(), 0.0f);

    // Pushed off the edge of the world: falling, with the stick still released.
    s.player->GetTransform().SetPosition(glm::vec3(500.0f, 10.0f, 0.0f));
    ctx.Seconds(0.2f);
    EXPECT_LT(s.body->Velocity().y, -0.5f);
    // The same speed as in a run although the stick is released, so the stick alone does not
    // decide whether the legs animate.
    EXPECT_FLOAT_EQ(s.legsAnimator->Speed(), 1.3f);
}

TEST(PlayerMove, PausedSoldierStandsStillButTurnsItsLegs)
{
    GameTestContext ctx;
    Soldier s = MakeSoldier(ctx);
    ctx.Frame();
    ctx.Scene().SetTimeScale(0.0f);
    // Slightly off 90 on purpose: at exactly (1, 0) the legs would keep their old yaw and the turn
    // could not be seen.
    ctx.Input().SetJoystick(glm::vec2(1.0f, 0.02f));
    ctx.Frames(30);
    EXPECT_NEAR(s.player->GetTransform().Position().x, 0.0f, 1e-5f);
    EXPECT_LT(YawGap(s.LegsYaw(), 88.854f), 0.05f);
}

TEST(PlayerMove, WithoutJoystickOrLegsNothingBreaks)
{
    GameTestContext ctx;
    Soldier s = MakeSoldier(ctx);
    ctx.Input().SetJoystick(glm::vec2(0.0f, 1.0f));
    ctx.Frames(3);
    ctx.Scene().Destroy(*s.joystickObject);
    ctx.Scene().Destroy(*s.legs);
    ctx.Frames(3);
    // The input still holds (0, 1), so the body stops because the joystick object is gone, not
    // because the stick was let go.
    EXPECT_NEAR(s.body->Velocity().z, 0.0f, 1e-4f);
}

TEST(CameraTranslate, FollowsThePlayerWithoutTurning)
{
    GameTestContext ctx;
    Soldier s = MakeSoldier(ctx, 4.0f);
    engine::SceneObject& rig = ctx.Object("CameraRig");
    rig.GetTransform().SetRotation(engine::YawRotation(45.0f));
    // The component is handed no reference to the soldier and has to find it by itself.
    rig.AddComponent<game::CameraTranslate>();
    ctx.Input().SetJoystick(glm::vec2(1.0f, 0.0f));
    ctx.Seconds(0.5f);
    const glm::vec3 at = s.player->GetTransform().Position();
    // Shows that the player really moved, about 2 units, since a rig that never followed would
    // otherwise match it at the start.
    EXPECT_GT(at.x, 1.5f);
    EXPECT_NEAR(glm::length(rig.GetTransform().Position() - at), 0.0f, 1e-5f);
    EXPECT_NEAR(engine::YawOf(rig.GetTransform().Rotation()), 45.0f, 0.01f);

    // A player that is gone leaves the rig where it was.
    ctx.Scene().Destroy(*s.player);
    ctx.Frames(2);
    // Looser than the check above: 0.2 leaves room for 0.05 s of running after `at` was read.
    EXPECT_NEAR(glm::length(rig.GetTransform().Position() - at), 0.0f, 0.2f);
}

TEST(JoystickSwitcher, HidesTheJoystickAndResumesOnClose)
{
    GameTestContext ctx;
    engine::SceneObject& stick = ctx.Object("Joystick");
    engine::SceneObject& overlay = battletest::Pending(ctx, "Overlay");
    overlay.AddComponent<game::JoystickSwitcher>().joystick = &stick;

    overlay.SetActive(true);
    EXPECT_FALSE(stick.ActiveSelf());
    // The test pauses the scene itself, so the scale of 1 after closing can only come from the
    // switcher.
    ctx.Scene().SetTimeScale(0.0f);
    overlay.SetActive(false);
    EXPECT_TRUE(stick.ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);

    // Closing always resumes, whoever paused; destroying the overlay closes it too.
    overlay.SetActive(true);
    ctx.Scene().SetTimeScale(0.0f);
    ctx.Scene().Destroy(overlay);
    ctx.Frame();
    EXPECT_TRUE(stick.ActiveSelf());
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

TEST(JoystickSwitcher, GoneJoystickIsSkipped)
{
    GameTestContext ctx;
    engine::SceneObject& stick = ctx.Object("Joystick");
    engine::SceneObject& overlay = battletest::Pending(ctx, "Overlay");
    overlay.AddComponent<game::JoystickSwitcher>().joystick = &stick;
    // Destroyed before the overlay first opens, so both opening and closing meet a missing
    // joystick, and closing must still get as far as resuming time.
    ctx.Scene().Destroy(stick);
    ctx.Frame();
    overlay.SetActive(true);
    ctx.Scene().SetTimeScale(0.0f);
    overlay.SetActive(false);
    EXPECT_FLOAT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

} // namespace
