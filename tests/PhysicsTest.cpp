// Bodies, forces, transforms and contacts of the physics world.
#include "tests/PhysicsTestContext.h"

#include <glm/gtc/quaternion.hpp>

using namespace engine;
using namespace engine::physicstest;

namespace {

// Builds small scenes, advances them in fixed steps of 0.02 s and compares positions, velocities,
// contact logs and world queries with values worked out by hand. A test places objects, sets body
// and collider fields, attaches logs before the steps it wants recorded, then alternates changes
// with Step calls, since a move or a direct field write reaches the simulation only through a
// step. PhysicsPaths tests are repeated for both values in kBothPaths, while the force,
// trigger-switch and contact-entry suites run once per row of their own tables. Several tests
// depend on creation order, because the object that joined first hears a shared contact first.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    // The name becomes part of the generated test's name, so googletest needs it unique within its
    // table and free of spaces and punctuation.
    return param.param.name;
}

} // namespace

// ---- motion -----------------------------------------------------------------------

TEST_P(PhysicsPaths, BodyFallsAndComesToRestOnTheGround)
{
    SceneObject& ground = CreateGround();
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 5.0f, 0.0f), 0.5f);
    // Ten steps are 0.2 s of free fall: speed near 9.81 * 0.2 = 1.96 m/s and a drop of about 0.2
    // m, so both bounds leave room for the integrator's rounding.
    Step(10);
    EXPECT_LT(ball.GetTransform().Position().y, 4.9f);
    EXPECT_LT(Body(ball).Velocity().y, -1.0f);

    // The 4.5 m down to contact take about 0.96 s, or 48 steps. The remaining steps let any bounce
    // die out before the rest height, equal to the radius over a ground at 0, is checked.
    Step(150);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
    EXPECT_TRUE(Near(Body(ball).Velocity(), glm::vec3(0.0f), 0.05f));
    EXPECT_EQ(ground.CompareTag("Ground"), true);
}

// A contact is reported when it begins and not again while the ball lies there, so 200 steps must
// leave a single record on either side.
TEST_P(PhysicsPaths, RestingContactBeginsOnceAndNormalsPointAtEachSide)
{
    SceneObject& ground = CreateGround();
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 2.0f, 0.0f), 0.5f);
    ContactLog& ballLog = Log(ball);
    ContactLog& groundLog = Log(ground);
    Step(200);

    ASSERT_EQ(ballLog.records.size(), 1u);
    ASSERT_EQ(groundLog.records.size(), 1u);
    EXPECT_FALSE(ballLog.records[0].trigger);
    EXPECT_EQ(ballLog.records[0].other, "Ground");
    // The ground has no body, so the name of the other body is empty here, while the ground's own
    // record names the ball twice: as object and as body.
    EXPECT_EQ(ballLog.records[0].otherBody, "");
    EXPECT_EQ(groundLog.records[0].other, "Ball");
    EXPECT_EQ(groundLog.records[0].otherBody, "Ball");
    // The normal is given from the hearer's point of view and points towards the hearer: up for
    // the ball, down for the ground. A handler can use it as the direction to be pushed away in.
    EXPECT_TRUE(Near(ballLog.records[0].normal, glm::vec3(0.0f, 1.0f, 0.0f), 0.01f));
    EXPECT_TRUE(Near(groundLog.records[0].normal, glm::vec3(0.0f, -1.0f, 0.0f), 0.01f));
    EXPECT_EQ(ballLog.records[0].ownCollider, ball.GetComponent<SphereCollider>());
    EXPECT_EQ(ballLog.records[0].otherCollider, ground.GetComponent<BoxCollider>());
}

// The transform drives a kinematic body. The world derives a velocity from the move, 1 m in 0.02 s
// giving 50 m/s, so that bodies it touches can react to it.
TEST_P(PhysicsPaths, KinematicBodyDoesNotFallAndFollowsItsTransform)
{
    SceneObject& platform = CreateSphere("Platform", glm::vec3(0.0f, 5.0f, 0.0f), 0.5f, Motion::Kinematic);
    Step(20);
    EXPECT_TRUE(Near(platform.GetTransform().Position(), glm::vec3(0.0f, 5.0f, 0.0f), 1e-6f));

    platform.GetTransform().SetPosition(glm::vec3(1.0f, 5.0f, 0.0f));
    Step();
    // The world moved it there, with the velocity of that move.
    EXPECT_TRUE(Near(Body(platform).Velocity(), glm::vec3(50.0f, 0.0f, 0.0f), 0.01f));
    // Queries must use the new place and have forgotten the old one. The spheres of 0.1 m are
    // small enough that the platform, 1 m away, cannot satisfy both.
    EXPECT_EQ(OverlapNames(glm::vec3(1.0f, 5.0f, 0.0f), 0.1f), std::vector<std::string>{"Platform"});
    EXPECT_TRUE(OverlapNames(glm::vec3(0.0f, 5.0f, 0.0f), 0.1f).empty());
    // A step without a move must bring the derived velocity back to zero. Otherwise a platform
    // that has stopped would go on pushing as if it were moving.
    Step();
    EXPECT_TRUE(Near(Body(platform).Velocity(), glm::vec3(0.0f), 1e-4f));
}

TEST_P(PhysicsPaths, KinematicBodyPushesDynamicBodies)
{
    CreateGround();
    SceneObject& crate = CreateBox("Crate", glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(1.0f), 1.0f);
    SceneObject& pusher = CreateBox("Pusher", glm::vec3(-2.0f, 0.5f, 0.0f), glm::vec3(1.0f));
    // The box is made without a mass and gets its body here. It is marked kinematic before the
    // first step, so it never falls or yields to the crate.
    pusher.AddComponent<RigidBody>().isKinematic = true;
    Step(10);
    // The 2 m are spread over 50 steps of 0.04 m, a speed of 2 m/s, so the faces meet gradually.
    // One jump would put the boxes inside each other instead of pushing.
    for (int i = 0; i < 50; ++i) {
        pusher.GetTransform().SetPosition(pusher.GetTransform().Position() + glm::vec3(0.04f, 0.0f, 0.0f));
        Step();
    }
    // The pusher's front face went from -1.5 to 0.5; the crate stays ahead of it.
    EXPECT_GT(crate.GetTransform().Position().x, 0.9f);
}

// Writing the transform of a dynamic body relocates it without being read as motion. The velocity
// stays 1 m/s and does not become the 500 m/s that 10 m in one step would imply, and the same step
// still adds 1 * 0.02 m, giving 10.02.
TEST_P(PhysicsPaths, CodeThatMovesADynamicBodyTeleportsIt)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 0.0f, 0.0f), 0.5f);
    Body(ball).useGravity = false;
    Body(ball).SetVelocity(glm::vec3(1.0f, 0.0f, 0.0f));
    Step();
    ball.GetTransform().SetPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    Step();
    EXPECT_TRUE(Near(ball.GetTransform().Position(), glm::vec3(10.02f, 0.0f, 0.0f), 1e-4f));
    EXPECT_TRUE(Near(Body(ball).Velocity(), glm::vec3(1.0f, 0.0f, 0.0f), 1e-4f));
}

TEST_P(PhysicsPaths, RotationLocksKeepABodyUpright)
{
    CreateGround();
    // A tall box dropped onto an edge at 30 degrees topples unless its rotation is locked.
    const glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    // Builds two boxes that differ only in their locks. The tilt and the locks are set before the
    // first step, and the caller places the boxes 10 m apart so that they cannot touch.
    auto drop = [&](const std::string& name, float x, bool locked) -> SceneObject& {
        SceneObject& o = CreateBox(name, glm::vec3(x, 2.0f, 0.0f), glm::vec3(0.5f, 2.0f, 0.5f), 1.0f);
        o.GetTransform().SetRotation(tilt);
        RigidBody& body = Body(o);
        body.freezeRotationX = locked;
        body.freezeRotationY = locked;
        body.freezeRotationZ = locked;
        return o;
    };
    SceneObject& locked = drop("Locked", 0.0f, true);
    SceneObject& free = drop("Free", 10.0f, false);
    Step(150);
    // A quaternion and its negative describe the same rotation, so the dot product is compared by
    // absolute value.
    EXPECT_NEAR(std::abs(glm::dot(locked.GetTransform().Rotation(), tilt)), 1.0f, 1e-4f);
    // The free box starts with an up component of cos 30 = 0.87. Below 0.5 it leans more than 60
    // degrees, which means it has gone over and not merely rocked.
    EXPECT_LT(glm::dot(free.GetTransform().Up(), glm::vec3(0.0f, 1.0f, 0.0f)), 0.5f);
}

// Drag divides the velocity by 1 + drag * step: 1 + 5 * 0.02 = 1.1, so 10 m/s become 9.09. A plain
// multiplication by 1 - 0.1 would give 9.0 and fail the tolerance.
TEST_P(PhysicsPaths, DragSlowsABodyDownEachStep)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f), 0.5f);
    Body(ball).useGravity = false;
    Body(ball).drag = 5.0f;
    Body(ball).SetVelocity(glm::vec3(10.0f, 0.0f, 0.0f));
    Step();
    EXPECT_NEAR(Body(ball).Velocity().x, 10.0f / 1.1f, 1e-3f);
}

TEST_P(PhysicsPaths, NoStepRunsAtTimeScaleZero)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 5.0f, 0.0f), 0.5f);
    scene->SetTimeScale(0.0f);
    for (int i = 0; i < 10; ++i) {
        scene->Frame(Time::kFixedStep);
    }
    // Compared exactly: a single step would already have moved the ball by a few millimetres, and
    // with no step nothing may write to the position.
    EXPECT_EQ(ball.GetTransform().Position().y, 5.0f);
}

// ---- forces -----------------------------------------------------------------------

struct ForceCase {
    // A row lists the pushes given in one frame and their combined effect. A force adds force /
    // mass * 0.02 to the velocity, an impulse adds impulse / mass whatever the step length: 2000
    // on mass 4 gives 10, an impulse of 5 on mass 2 gives 2.5.
    const char* name;
    float mass;
    std::vector<std::pair<glm::vec3, ForceMode>> pushes;
    bool beforeJoining; // pushed in the frame the body was made, before the world placed it
    // The body starts at rest without gravity, so its velocity after the step is the change
    // itself.
    glm::vec3 expectedChange;
};

// Takes its parameter from the force table instead of a path, so a new row is enough to add a
// test.
class PhysicsForce : public PhysicsTestContext, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(PhysicsForce, ChangesVelocityByTheExpectedAmountInOneStep)
{
    const ForceCase& c = GetParam();
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f), 0.5f);
    RigidBody& body = Body(ball);
    body.mass = c.mass;
    body.useGravity = false;
    // This step makes the body part of the world before it is pushed. Without it the pushes arrive
    // earlier, and the world must keep them until the body joins instead of dropping them.
    if (!c.beforeJoining) {
        Step();
    }
    for (const auto& [force, mode] : c.pushes) {
        body.AddForce(force, mode);
    }
    Step();
    EXPECT_TRUE(Near(body.Velocity(), c.expectedChange, 1e-3f));
    Step();
    // A continuous force lasts one step only.
    EXPECT_TRUE(Near(body.Velocity(), c.expectedChange, 1e-3f));
}

// In the mixed row the two kinds add up independently: 100 * 0.02 = 2 along x from the force and 3
// / 1 = 3 along z from the impulse. The last two rows cover both kinds on a body that has not
// joined yet.
INSTANTIATE_TEST_SUITE_P(Physics, PhysicsForce,
                         ::testing::Values(ForceCase{"Force2000OnMass1", 1.0f, {{{2000.0f, 0, 0}, ForceMode::Force}}, false, {40.0f, 0, 0}},
                                           ForceCase{"ForceOnMass4", 4.0f, {{{0, 0, 2000.0f}, ForceMode::Force}}, false, {0, 0, 10.0f}},
                                           ForceCase{"ImpulseOnMass2", 2.0f, {{{0, 5.0f, 0}, ForceMode::Impulse}}, false, {0, 2.5f, 0}},
                                           ForceCase{"TwoForcesAddUp",
                                                     1.0f,
                                                     {{{1000.0f, 0, 0}, ForceMode::Force}, {{1000.0f, 500.0f, 0}, ForceMode::Force}},
                                                     false,
                                                     {40.0f, 10.0f, 0}},
                                           ForceCase{"ForceAndImpulse",
                                                     1.0f,
                                                     {{{100.0f, 0, 0}, ForceMode::Force}, {{0, 0, 3.0f}, ForceMode::Impulse}},
                                                     false,
                                                     {2.0f, 0, 3.0f}},
                                           ForceCase{"ForceBeforeJoining", 1.0f, {{{-2000.0f, 0, 0}, ForceMode::Force}}, true, {-40.0f, 0, 0}},
                                           ForceCase{"ImpulseBeforeJoining", 0.5f, {{{1.0f, 0, 0}, ForceMode::Impulse}}, true, {2.0f, 0, 0}}),
                         CaseName<ForceCase>);

TEST_P(PhysicsPaths, ImpulseChangesVelocityAtOnceAndKinematicBodiesIgnoreForces)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f), 0.5f);
    SceneObject& wall = CreateSphere("Wall", glm::vec3(5.0f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
    Body(ball).useGravity = false;
    Step();
    Body(ball).AddForce(glm::vec3(0.0f, 0.0f, 4.0f), ForceMode::Impulse);
    // Read without a step in between: an impulse shows in the velocity at once, whereas a force
    // waits for the next step.
    EXPECT_TRUE(Near(Body(ball).Velocity(), glm::vec3(0.0f, 0.0f, 4.0f), 1e-5f));

    // Force, impulse and a direct velocity are all tried, since any of them would carry the wall
    // away from x = 5 if it were applied to a kinematic body.
    Body(wall).AddForce(glm::vec3(1000.0f, 0.0f, 0.0f));
    Body(wall).AddForce(glm::vec3(10.0f, 0.0f, 0.0f), ForceMode::Impulse);
    Body(wall).SetVelocity(glm::vec3(3.0f, 0.0f, 0.0f));
    Step(3);
    EXPECT_TRUE(Near(wall.GetTransform().Position(), glm::vec3(5.0f, 0.0f, 0.0f), 1e-6f));
}

// ---- run-time changes ------------------------------------------------------------

TEST_P(PhysicsPaths, BodyTurnedKinematicStopsAndTurnedBackStartsFromRest)
{
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 50.0f, 0.0f), 0.5f);
    // Twenty steps bring the speed to about 3.9 m/s, so the later checks can tell a cleared
    // velocity from one that was merely kept.
    Step(20);
    ASSERT_LT(Body(ball).Velocity().y, -3.0f);
    Body(ball).SetKinematic(true);
    Step();
    // The height is taken one step after the switch and must then hold exactly, as a kinematic
    // body moves only with its transform.
    float y = ball.GetTransform().Position().y;
    Step(20);
    EXPECT_EQ(ball.GetTransform().Position().y, y);
    EXPECT_TRUE(Near(Body(ball).Velocity(), glm::vec3(0.0f), 1e-5f));

    Body(ball).SetKinematic(false);
    Step();
    // One step of gravity from rest gives -0.196 m/s. Had the speed from before the switch
    // survived, it would be near -4.
    EXPECT_NEAR(Body(ball).Velocity().y, -9.81f * Time::kFixedStep, 1e-3f);
}

TEST_P(PhysicsPaths, FieldWritesTakeEffectByTheNextStepAsSettersDo)
{
    // The content path (the inspector, automation) writes fields directly.
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 50.0f, 0.0f), 0.5f);
    Step(5);
    ball.GetComponent<RigidBody>()->useGravity = false;
    // Taken after the write and before the next step. Five more steps under gravity would add
    // about -0.98 m/s, so an unchanged value shows that the plain field write was picked up.
    float vy = Body(ball).Velocity().y;
    Step(5);
    EXPECT_NEAR(Body(ball).Velocity().y, vy, 1e-4f);
}

struct TriggerSwitchCase {
    const char* name;
    bool switchFallingBody; // true: the falling body's collider turns trigger (a dead enemy); false: the floor's
};

// Runs the same scene with either collider of the pair switched, because the change has to work on
// a moving body as well as on a collider without one.
class PhysicsTriggerSwitch : public PhysicsTestContext, public ::testing::WithParamInterface<TriggerSwitchCase> {};

TEST_P(PhysicsTriggerSwitch, ColliderTurnedTriggerStopsBlockingAndReportsTriggerContacts)
{
    // The ground lies far below the floor and is out of reach within 30 steps, so the ball is
    // still falling freely when its height is checked.
    CreateGround(-20.0f);
    SceneObject& floor = CreateBox("Floor", glm::vec3(0.0f, -0.5f, 0.0f), glm::vec3(10.0f, 1.0f, 10.0f));
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 1.0f, 0.0f), 0.5f);
    ContactLog& log = Log(ball);
    Step(100);
    ASSERT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
    ASSERT_EQ(log.CountWith("Floor", false), 1);

    // The two branches yield unrelated pointer types, so the casts give the expression the common
    // Collider type.
    Collider* switched = GetParam().switchFallingBody ? static_cast<Collider*>(ball.GetComponent<SphereCollider>())
                                                      : static_cast<Collider*>(floor.GetComponent<BoxCollider>());
    switched->SetTrigger(true);
    // In 0.6 s the ball drops about 1.8 m from its rest height of 0.5, well past -0.5.
    Step(30);
    EXPECT_LT(ball.GetTransform().Position().y, -0.5f);
    // The switch starts a new contact of the trigger kind although the pair was already touching.
    // The solid count stays at one, so the earlier contact is not reported again.
    EXPECT_EQ(log.CountWith("Floor", true), 1);
    EXPECT_EQ(log.CountWith("Floor", false), 1);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsTriggerSwitch,
                         ::testing::Values(TriggerSwitchCase{"FallingBody", true}, TriggerSwitchCase{"Floor", false}),
                         CaseName<TriggerSwitchCase>);

TEST_P(PhysicsPaths, GrowingSphereRadiusStartsTriggerContacts)
{
    // At radius 1 the magnet ends 1.3 m short of the gem, whose near side is at 2.5 - 0.2 = 2.3.
    // At radius 3 it covers that point, so contact begins although neither object has moved.
    SceneObject& magnet = CreateSphere("Magnet", glm::vec3(0.0f), 1.0f, Motion::Kinematic, true);
    SceneObject& gem = CreateSphere("Gem", glm::vec3(2.5f, 0.0f, 0.0f), 0.2f, Motion::Static, true);
    ContactLog& log = Log(magnet);
    Step(3);
    EXPECT_EQ(log.records.size(), 0u);
    magnet.GetComponent<SphereCollider>()->SetRadius(3.0f);
    Step();
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].trigger);
    EXPECT_EQ(log.records[0].other, "Gem");
    EXPECT_EQ(OverlapNames(glm::vec3(0.0f), 0.1f), std::vector<std::string>{"Magnet"});
    EXPECT_EQ(&gem, &log.records[0].otherCollider->Object());
}

TEST_P(PhysicsPaths, CollidersFollowTheirBodyInAndOutOfTheHierarchy)
{
    SceneObject& crate = CreateSphere("Crate", glm::vec3(0.0f, 10.0f, 0.0f), 0.5f);
    Body(crate).useGravity = false;
    SceneObject& lid = CreateSphere("Lid", glm::vec3(5.0f, 10.0f, 0.0f), 0.5f, Motion::Static);
    Step();
    // Without a body on itself or on a parent, the collider is attached to none.
    EXPECT_EQ(lid.GetComponent<SphereCollider>()->AttachedBody(), nullptr);

    // Moved under the body: it becomes part of it and moves with it.
    lid.SetParent(&crate);
    Body(crate).SetVelocity(glm::vec3(0.0f, 0.0f, 5.0f));
    // Ten steps at 5 m/s carry the crate 1 m along z. The lid keeps its world position when it is
    // reparented, so it ends at z = 1 with x and y unchanged.
    Step(10);
    EXPECT_TRUE(Near(lid.GetTransform().Position(), glm::vec3(5.0f, 10.0f, 1.0f), 1e-3f));
    EXPECT_EQ(OverlapNames(glm::vec3(5.0f, 10.0f, 1.0f), 0.1f), std::vector<std::string>{"Lid"});
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast(glm::vec3(5.0f, 20.0f, 1.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit));
    // The ray strikes the lid, but the hit names the object that owns the body, which is now the
    // crate.
    EXPECT_EQ(hit.bodyObject, &crate);

    // The body switched off: both colliders stay, static where they are.
    Body(crate).SetEnabled(false);
    // The body leaves the count at once, before any step.
    EXPECT_EQ(world->BodyCount(), 0u);
    Step(5);
    EXPECT_EQ(world->ColliderCount(), 2u);
    ASSERT_TRUE(world->Raycast(glm::vec3(5.0f, 20.0f, 1.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit));
    EXPECT_EQ(hit.body, nullptr);
    // With no body to name, the hit falls back to the object of the collider that was struck.
    EXPECT_EQ(hit.bodyObject, &lid);
}

TEST_P(PhysicsPaths, ScalingAnObjectResizesItsColliders)
{
    SceneObject& bullet = CreateSphere("Bullet", glm::vec3(0.0f), 0.1f, Motion::Kinematic);
    Step();
    // The query sphere reaches inwards to 0.25 - 0.1 = 0.15, just outside the radius of 0.1.
    // Doubling the scale makes the radius 0.2, so the same query then overlaps by 0.05.
    EXPECT_FALSE(world->CheckSphere(glm::vec3(0.25f, 0.0f, 0.0f), 0.1f));
    bullet.GetTransform().SetLocalScale(glm::vec3(2.0f));
    Step();
    EXPECT_TRUE(world->CheckSphere(glm::vec3(0.25f, 0.0f, 0.0f), 0.1f));
}

// ---- contacts ------------------------------------------------------------------------

struct EntryCase {
    const char* name;
    bool trigger;
};

class PhysicsContactEntry : public PhysicsTestContext, public ::testing::WithParamInterface<EntryCase> {};

// The zone's half width of 1 plus the probe's radius of 0.5 puts first contact at a distance of
// 1.5. Moves inside that range belong to the same entry, and only leaving and returning counts as
// a second one.
TEST_P(PhysicsContactEntry, BeginsOncePerEntryAndBothObjectsHearIt)
{
    const bool trigger = GetParam().trigger;
    SceneObject& zone = CreateBox("Zone", glm::vec3(0.0f), glm::vec3(2.0f));
    // Written straight to the field before the first step, so the collider has its final kind from
    // the first contact on.
    zone.GetComponent<BoxCollider>()->isTrigger = trigger;
    SceneObject& probe = CreateSphere("Probe", glm::vec3(-5.0f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
    ContactLog& zoneLog = Log(zone);
    ContactLog& probeLog = Log(probe);
    auto moveTo = [&](float x, int steps) {
        probe.GetTransform().SetPosition(glm::vec3(x, 0.0f, 0.0f));
        Step(steps);
    };

    moveTo(-2.0f, 3);
    EXPECT_EQ(probeLog.records.size(), 0u);
    moveTo(-1.2f, 1); // overlapping from here on
    moveTo(0.0f, 5);
    moveTo(0.5f, 5);
    EXPECT_EQ(probeLog.Count(trigger), 1);
    EXPECT_EQ(zoneLog.Count(trigger), 1);
    // At x = 5 the pair is clearly apart, and the steps there let the world notice the end of the
    // contact. Without them the return to 0 would look like another move inside the zone.
    moveTo(5.0f, 3);
    moveTo(0.0f, 3);
    EXPECT_EQ(probeLog.Count(trigger), 2);
    EXPECT_EQ(zoneLog.Count(trigger), 2);
    EXPECT_EQ(probeLog.Count(!trigger), 0);
    EXPECT_EQ(zoneLog.records.back().other, "Probe");
    EXPECT_EQ(probeLog.records.back().other, "Zone");
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsContactEntry, ::testing::Values(EntryCase{"Trigger", true}, EntryCase{"Collision", false}),
                         CaseName<EntryCase>);

TEST_P(PhysicsPaths, CollidersWithoutBodiesNeverMeet)
{
    SceneObject& a = CreateSphere("A", glm::vec3(0.0f), 1.0f, Motion::Static);
    SceneObject& b = CreateSphere("B", glm::vec3(0.5f, 0.0f, 0.0f), 1.0f, Motion::Static, true);
    Step(3);
    EXPECT_EQ(Log(a).records.size(), 0u);
    EXPECT_EQ(Log(b).records.size(), 0u);
}

TEST_P(PhysicsPaths, ChildColliderBelongsToTheBodyAndItsContactsReachBothObjects)
{
    CreateGround();
    SceneObject& player = scene->CreateObject("Player");
    player.GetTransform().SetPosition(glm::vec3(0.0f, 0.5f, 0.0f));
    RigidBody& body = player.AddComponent<RigidBody>();
    // The player stands on one small sphere and would tip over without the locks, which would
    // bring the capsule to the ground as well.
    body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
    player.AddComponent<CapsuleCollider>().centre = glm::vec3(0.0f, 1.0f, 0.0f);
    SceneObject& feet = scene->CreateObject("Feet", &player);
    // The feet's centre is at 0.5 - 0.25 = 0.25 and their radius is 0.25, so they just touch the
    // ground from the start.
    feet.GetTransform().SetLocalPosition(glm::vec3(0.0f, -0.25f, 0.0f));
    feet.AddComponent<SphereCollider>().radius = 0.25f;
    // Overlaps the feet only.
    SceneObject& pickup = CreateSphere("Pickup", glm::vec3(0.3f, 0.2f, 0.0f), 0.1f, Motion::Static, true);

    ContactLog& playerLog = Log(player);
    ContactLog& feetLog = Log(feet);
    ContactLog& pickupLog = Log(pickup);
    Step(50);

    // The feet add a collider but no body of their own. Their contacts are therefore reported to
    // the feet and also to the player, whose body owns them.
    EXPECT_EQ(world->BodyCount(), 1u);
    EXPECT_EQ(feet.GetComponent<SphereCollider>()->AttachedBody(), &body);
    // Resting on the feet sphere: the ground is at 0, the sphere's centre at 0.25.
    EXPECT_NEAR(player.GetTransform().Position().y, 0.5f, 0.03f);
    EXPECT_EQ(feetLog.CountWith("Ground", false), 1);
    EXPECT_EQ(playerLog.CountWith("Ground", false), 1);
    EXPECT_EQ(feetLog.CountWith("Pickup", true), 1);
    // The pickup hears the feet, owned by the player's body.
    ASSERT_EQ(pickupLog.Count(true), 1);
    EXPECT_EQ(pickupLog.records[0].other, "Feet");
    EXPECT_EQ(pickupLog.records[0].otherBody, "Player");
}

TEST_P(PhysicsPaths, TriggerOfABodyWithSolidCollidersFollowsTheBody)
{
    SceneObject& player = CreateSphere("Player", glm::vec3(0.0f, 0.0f, 0.0f), 0.5f);
    Body(player).useGravity = false;
    SceneObject& collector = scene->CreateObject("Collector", &player);
    SphereCollider& zone = collector.AddComponent<SphereCollider>();
    zone.radius = 1.5f;
    zone.isTrigger = true;
    SceneObject& gem = CreateSphere("Gem", glm::vec3(10.0f, 0.0f, 0.0f), 0.2f, Motion::Static, true);
    ContactLog& gemLog = Log(gem);
    Step();
    Body(player).SetVelocity(glm::vec3(10.0f, 0.0f, 0.0f));
    // Contact starts when the centres are as far apart as the radii added up: at x = 8.3 for the
    // collector (1.5 + 0.2) and at x = 9.3 for the body's sphere (0.5 + 0.2). The gem gets one
    // record per collider, even though both belong to one body.
    Step(60); // 12 m: through the gem and out again
    // The collector reaches it first, then the body's own sphere passes through.
    ASSERT_EQ(gemLog.records.size(), 2u);
    EXPECT_EQ(gemLog.records[0].other, "Collector");
    EXPECT_EQ(gemLog.records[0].otherBody, "Player");
    EXPECT_EQ(gemLog.records[1].other, "Player");
    // Queries find the trigger where the body is now.
    std::vector<Collider*> hits = world->OverlapSphere(player.GetTransform().Position() + glm::vec3(0.0f, 1.2f, 0.0f), 0.1f);
    // The query point lies 1.2 m above the player: inside the collector's 1.5 m, outside the
    // body's 0.5 m sphere, and more than 2 m from the gem.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], &zone);
}

TEST_P(PhysicsPaths, CollisionLayersKeepPairsApart)
{
    constexpr uint32_t kGems = 2u;
    CreateGround(-10.0f);
    SceneObject& shelf = CreateBox("Shelf", glm::vec3(0.0f, -0.5f, 0.0f), glm::vec3(4.0f, 1.0f, 4.0f));
    // The first argument is the collider's own layer, the second the layers it meets. Both sides
    // have to agree: the gem accepts all layers, but the shelf does not accept the gem's, so they
    // pass through each other.
    shelf.GetComponent<BoxCollider>()->SetLayers(kDefaultLayer, kDefaultLayer);
    SceneObject& gem = CreateSphere("Gem", glm::vec3(0.0f, 1.0f, 0.0f), 0.3f);
    gem.GetComponent<SphereCollider>()->SetLayers(kGems, kAllLayers);
    SceneObject& ball = CreateSphere("Ball", glm::vec3(1.0f, 1.0f, 0.0f), 0.3f);
    ContactLog& gemLog = Log(gem);
    // The gem needs about 1.5 s to fall from 1 to the ground at -10, and 100 steps give it 2 s.
    Step(100);
    // The shelf does not meet gems: the gem falls through to the ground; the ball stays.
    EXPECT_LT(gem.GetTransform().Position().y, -9.0f);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.3f, 0.03f);
    EXPECT_EQ(gemLog.CountWith("Shelf", false), 0);
    EXPECT_EQ(gemLog.CountWith("Ground", false), 1);
}

// ---- leaving the world during events ---------------------------------------------------

TEST_P(PhysicsPaths, DestroyingTheOtherObjectInAContactEventIsSafe)
{
    CreateGround();
    SceneObject& enemy = CreateBox("Enemy", glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(1.0f), 1.0f);
    SceneObject& bullet = CreateSphere("Bullet", glm::vec3(0.0f, 0.3f, -3.0f), 0.1f);
    Body(bullet).useGravity = false;
    // The bullet covers 0.8 m per step and has 2.4 m to go to the enemy's face, so the hit falls
    // within the first few of the 20 steps.
    Body(bullet).SetVelocity(glm::vec3(0.0f, 0.0f, 40.0f));
    ContactLog& enemyLog = Log(enemy);
    int bulletHeard = 0;
    Log(bullet).onContact = [&](ContactLog&, const Contact&) { ++bulletHeard; };
    // The enemy joined first and hears first; its handler removes the bullet,
    // which then must not hear of the hit.
    enemyLog.onContact = [&](ContactLog& self, const Contact& c) {
        if (c.other != nullptr && c.other->Name() == "Bullet") {
            self.GetScene().Destroy(*c.other);
        }
    };
    // Taken while the bullet is alive. After the steps the plain reference must not be used, but
    // the ref can still be asked whether its object exists.
    ObjectRef bulletRef = bullet.Ref();
    Step(20);
    EXPECT_EQ(enemyLog.CountWith("Bullet", false), 1);
    EXPECT_EQ(bulletHeard, 0);
    EXPECT_FALSE(bulletRef.IsLive());
    EXPECT_EQ(world->BodyCount(), 1u);
    // Runs on after the removal, so that anything the world still held of the bullet or its
    // contact would be used here.
    Step(20);
}

TEST_P(PhysicsPaths, DestroyingItselfInAContactEventDropsTheRestOfThePair)
{
    SceneObject& a = CreateSphere("A", glm::vec3(0.0f), 0.5f, Motion::Kinematic);
    SceneObject& b = CreateSphere("B", glm::vec3(3.0f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
    SceneObject& c = CreateSphere("C", glm::vec3(-3.0f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
    // A meets B and C in the same step; A dies at its first contact.
    for (SceneObject* o : {&a, &b, &c}) {
        Log(*o).onContact = [](ContactLog& self, const Contact&) {
            if (self.Object().Name() == "A") {
                self.GetScene().Destroy(self.Object());
            }
        };
    }
    // At 0.8 m from A, with radii of 0.5, both overlap it by 0.2 m while staying 1.6 m from each
    // other. No step runs between the two moves, so both contacts begin in the same step.
    b.GetTransform().SetPosition(glm::vec3(0.8f, 0.0f, 0.0f));
    c.GetTransform().SetPosition(glm::vec3(-0.8f, 0.0f, 0.0f));
    ContactLog& bLog = Log(b);
    ContactLog& cLog = Log(c);
    Step();
    // A joined first, so it hears first, of B (B joined before C); then its
    // collider is gone, so neither B nor C hears of A.
    EXPECT_EQ(bLog.records.size() + cLog.records.size(), 0u);
    // Also shows that A did hear a contact: otherwise it would still be alive and the count would
    // be three.
    EXPECT_EQ(world->ColliderCount(), 2u);
    Step(3);
}

// Destroys its victim from inside the physics step, before that step's contacts are handed out.
// Holding a ref and not a pointer lets it run again in later steps, where the ref yields null and
// nothing happens.
class Saboteur : public Component {
public:
    ObjectRef victim;

protected:
    void PhysicsStep() override
    {
        if (SceneObject* v = victim.Get()) {
            GetScene().Destroy(*v);
        }
    }
};

TEST_P(PhysicsPaths, DestroyingABodyDuringThePhysicsStepIsSafe)
{
    CreateGround();
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.0f, 0.5f, 0.0f), 0.5f);
    SceneObject& child = scene->CreateObject("Child", &ball);
    // The child's collider joins the ball's body and must leave with it. It sits wholly inside the
    // ball, so it never reaches the ground and adds no record of its own.
    child.AddComponent<SphereCollider>().radius = 0.2f;
    SceneObject& ground = *scene->FindWithTag("Ground");
    ContactLog& groundLog = Log(ground);
    Step();
    ASSERT_EQ(groundLog.records.size(), 1u);
    // Lifting the ball ends the first contact, so returning it to the ground would normally begin
    // a second one. The saboteur removes it in that same step, and the ground's log must stay at
    // one record.
    ball.GetTransform().SetPosition(glm::vec3(0.0f, 3.0f, 0.0f));
    Step(3);
    ball.GetTransform().SetPosition(glm::vec3(0.0f, 0.5f, 0.0f));
    scene->CreateObject("Saboteur").AddComponent<Saboteur>().victim = ball.Ref();
    Step(3);
    EXPECT_EQ(groundLog.records.size(), 1u);
    EXPECT_EQ(world->BodyCount(), 0u);
    // Only the ground's collider is left, so the child's has gone along with the ball's.
    EXPECT_EQ(world->ColliderCount(), 1u);
}

TEST_P(PhysicsPaths, DeactivatedObjectsLeaveAtOnceAndComeBackWithNewContacts)
{
    SceneObject& zone = CreateSphere("Zone", glm::vec3(0.0f), 1.0f, Motion::Static, true);
    SceneObject& ball = CreateSphere("Ball", glm::vec3(0.5f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
    ContactLog& zoneLog = Log(zone);
    Step();
    ASSERT_EQ(zoneLog.records.size(), 1u);
    ball.SetActive(false);
    EXPECT_EQ(world->ColliderCount(), 1u);
    // The point at 0.9 lies inside both spheres, so finding the zone alone shows that the ball
    // left the queries at once, without a step.
    EXPECT_EQ(OverlapNames(glm::vec3(0.9f, 0.0f, 0.0f), 0.05f), std::vector<std::string>{"Zone"});
    Step(2);
    ball.SetActive(true);
    Step();
    // The ball comes back to the same overlapping place without moving, yet it counts as a new
    // entry because leaving had ended the old contact.
    EXPECT_EQ(zoneLog.records.size(), 2u);
}

TEST_P(PhysicsPaths, ClonedBodiesKeepTheirFieldsAndJoinTheWorld)
{
    SceneObject& tmpl = CreateSphere("Enemy", glm::vec3(0.0f), 0.5f);
    // Deactivated before cloning, so the template keeps out of the world. The copy is inactive too
    // and takes no part until it is switched on.
    tmpl.SetActive(false);
    Body(tmpl).mass = 3.0f;
    Body(tmpl).useGravity = false;
    EXPECT_EQ(world->BodyCount(), 0u);
    SceneObject& copy = scene->Clone(tmpl, glm::vec3(4.0f, 0.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(world->BodyCount(), 0u);
    copy.SetActive(true);
    EXPECT_EQ(world->BodyCount(), 1u);
    Body(copy).AddForce(glm::vec3(300.0f, 0.0f, 0.0f));
    Step();
    // 300 / 3 * 0.02 = 2 m/s holds only if the copy kept the mass of 3, and the zero along y only
    // if it kept gravity off.
    EXPECT_TRUE(Near(Body(copy).Velocity(), glm::vec3(2.0f, 0.0f, 0.0f), 1e-4f));
    // The new velocity already moves the body within the same step, by 2 * 0.02 = 0.04 m from x =
    // 4.
    EXPECT_EQ(OverlapNames(glm::vec3(4.04f, 0.0f, 0.0f), 0.1f), std::vector<std::string>{"Enemy"});
}

// Every test on PhysicsPaths, in this file and the others, once per path.
INSTANTIATE_TEST_SUITE_P(Paths, PhysicsPaths, kBothPaths, PathTestName);
