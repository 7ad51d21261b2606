// Capsules against boxes: characters standing, lying, leaning on walls and
// dug into boxes, on the world's own capsule-box contacts.
#include "tests/PhysicsTestContext.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <tuple>

using namespace engine;
using namespace engine::physicstest;

namespace {

class PhysicsCapsuleScene : public PhysicsTestContext {
protected:
    // A capsule body of radius 0.5 and height 2 centred on its object.
    SceneObject& CreateCapsule(const std::string& name, glm::vec3 position, glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
    {
        SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(position);
        o.GetTransform().SetRotation(rotation);
        CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
        c.radius = 0.5f;
        c.height = 2.0f;
        RigidBody& body = o.AddComponent<RigidBody>();
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        return o;
    }
};

// Its capsules are locked about every axis: upright, so on either path.
class PhysicsCapsule : public PhysicsCapsuleScene, public ::testing::WithParamInterface<CrowdPath> {
protected:
    PhysicsCapsule() { UsePath(GetParam()); }
};

glm::quat AboutZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f)); }
glm::quat AboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f)); }

} // namespace

INSTANTIATE_TEST_SUITE_P(Paths, PhysicsCapsule, kBothPaths, PathTestName);

TEST_P(PhysicsCapsule, LyingCapsuleRestsLevelOnItsSide)
{
    CreateGround();
    // Lying along x: it rests on both ends, at its radius above the ground,
    // and does not tip although nothing but the locks holds its rotation.
    SceneObject& capsule = CreateCapsule("Capsule", glm::vec3(0.0f, 2.0f, 0.0f), AboutZ(90.0f));
    Body(capsule).freezeRotationX = Body(capsule).freezeRotationY = Body(capsule).freezeRotationZ = false;
    Step(200);
    EXPECT_NEAR(capsule.GetTransform().Position().y, 0.5f, 0.02f);
    glm::vec3 axis = capsule.GetTransform().Rotation() * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_LT(std::fabs(axis.y), 0.02f);
    EXPECT_TRUE(Near(Body(capsule).Velocity(), glm::vec3(0.0f), 0.05f));
}

TEST_P(PhysicsCapsule, CapsuleOverTheEdgeOfACrateRestsOnTheEdge)
{
    CreateGround();
    // A crate whose top is at 1 and whose edge is at x = 1; the capsule's
    // axis is 0.1 beyond that edge, so it can only stand on the edge itself.
    CreateBox("Crate", glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(2.0f, 1.0f, 2.0f));
    SceneObject& capsule = CreateCapsule("Capsule", glm::vec3(1.1f, 3.0f, 0.0f));
    ContactLog& log = Log(capsule);
    Step(60);
    // The lower cap's sphere touches the edge line: its centre is
    // sqrt(0.5² - 0.1²) above the crate's top, the capsule's centre 0.5 higher.
    const float expected = 1.0f + std::sqrt(0.25f - 0.01f) + 0.5f;
    EXPECT_GT(log.CountWith("Crate", false), 0);
    EXPECT_EQ(log.CountWith("Ground", false), 0);
    EXPECT_NEAR(capsule.GetTransform().Position().y, expected, 0.05f);
}

TEST_P(PhysicsCapsule, CapsuleRunningIntoAWallStopsAtItsRadius)
{
    CreateGround();
    CreateBox("Wall", glm::vec3(5.0f, 2.0f, 0.0f), glm::vec3(1.0f, 4.0f, 10.0f));
    SceneObject& capsule = CreateCapsule("Capsule", glm::vec3(0.0f, 1.0f, 0.0f));
    ContactLog& log = Log(capsule);
    for (int i = 0; i < 100; ++i) {
        glm::vec3 v = Body(capsule).Velocity();
        Body(capsule).SetVelocity(glm::vec3(4.0f, v.y, 0.0f));
        Step();
    }
    // The wall's face is at x = 4.5.
    EXPECT_NEAR(capsule.GetTransform().Position().x, 4.0f, 0.03f);
    EXPECT_NEAR(capsule.GetTransform().Position().y, 1.0f, 0.03f);
    ASSERT_EQ(log.CountWith("Wall", false), 1);
    for (const ContactRecord& r : log.records) {
        if (r.other == "Wall") {
            EXPECT_TRUE(Near(r.normal, glm::vec3(-1.0f, 0.0f, 0.0f), 0.05f));
        }
    }
}

TEST_P(PhysicsCapsule, CapsuleRestsOnARotatedBoxAtTheRightHeight)
{
    // A platform turned 45 degrees about y and a capsule lying across it at
    // 30 degrees to the platform's edges.
    SceneObject& platform = CreateBox("Platform", glm::vec3(0.0f, -0.25f, 0.0f), glm::vec3(6.0f, 0.5f, 6.0f));
    platform.GetTransform().SetRotation(AboutY(45.0f));
    SceneObject& capsule = CreateCapsule("Capsule", glm::vec3(0.0f, 1.5f, 0.0f), AboutY(15.0f) * AboutZ(90.0f));
    Step(150);
    EXPECT_NEAR(capsule.GetTransform().Position().y, 0.5f, 0.02f);
    EXPECT_TRUE(Near(Body(capsule).Velocity(), glm::vec3(0.0f), 0.05f));
}

TEST_P(PhysicsCapsule, SlidingCapsuleIsSlowedByFrictionAndStops)
{
    // Bullet's friction of two default colliders, 0.25: a slide from 3 m/s
    // stops after v² / (2 µ g) = 1.83 m. (A capsule free to turn would tip
    // over its foot instead.)
    CreateGround();
    SceneObject& capsule = CreateCapsule("Capsule", glm::vec3(0.0f, 1.0f, 0.0f));
    Step(5);
    Body(capsule).SetVelocity(glm::vec3(3.0f, 0.0f, 0.0f));
    Step(150);
    EXPECT_NEAR(capsule.GetTransform().Position().x, 9.0f / (2.0f * 0.25f * 9.81f), 0.15f);
    EXPECT_TRUE(Near(Body(capsule).Velocity(), glm::vec3(0.0f), 0.05f));
}

// Capsules locked upright meet static boxes in the world's crowd pass;
// capsules free to turn, through Bullet with the closed-form capsule-box
// contacts. Both must agree where turning makes no difference.
// Each runs with the crowd pass on and off: locked upright with the pass off
// is Bullet's capsule-box contact too.
class PhysicsCapsuleEitherWay : public PhysicsCapsuleScene, public ::testing::WithParamInterface<std::tuple<bool, CrowdPath>> {
protected:
    PhysicsCapsuleEitherWay() { UsePath(std::get<1>(GetParam())); }

    SceneObject& CreateEither(const std::string& name, glm::vec3 position)
    {
        SceneObject& o = CreateCapsule(name, position);
        const bool locked = std::get<0>(GetParam());
        Body(o).freezeRotationX = Body(o).freezeRotationZ = locked;
        return o;
    }
};

TEST_P(PhysicsCapsuleEitherWay, CapsuleDugIntoABoxIsPushedOutThroughTheNearestFace)
{
    CreateBox("Block", glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(4.0f, 2.0f, 4.0f));
    // Its segment reaches 0.3 below the block's top (at y = 1), near the
    // middle: the way out is up, not sideways.
    SceneObject& capsule = CreateEither("Capsule", glm::vec3(0.2f, 1.2f, -0.1f));
    Body(capsule).SetUseGravity(false);
    Step(100);
    glm::vec3 p = capsule.GetTransform().Position();
    EXPECT_GT(p.y, 1.0f + 1.0f - 0.03f);
    EXPECT_NEAR(p.x, 0.2f, 0.05f);
    EXPECT_NEAR(p.z, -0.1f, 0.05f);
}

TEST_P(PhysicsCapsuleEitherWay, CapsuleBesideABoxWithAGapDoesNotTouchIt)
{
    SceneObject& block = CreateBox("Block", glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(2.0f, 2.0f, 2.0f));
    // 0.1 between the capsule's side and the block's face.
    SceneObject& capsule = CreateEither("Capsule", glm::vec3(1.6f, 1.0f, 0.0f));
    Body(capsule).SetUseGravity(false);
    ContactLog& log = Log(block);
    Step(20);
    EXPECT_TRUE(log.records.empty());
    EXPECT_TRUE(Near(capsule.GetTransform().Position(), glm::vec3(1.6f, 1.0f, 0.0f), 1e-4f));
}

TEST_P(PhysicsCapsuleEitherWay, StandingCapsuleFallsOntoTheGroundAndRests)
{
    SceneObject& ground = CreateGround();
    SceneObject& capsule = CreateEither("Capsule", glm::vec3(0.0f, 4.0f, 0.0f));
    ContactLog& log = Log(capsule);
    ContactLog& groundLog = Log(ground);
    Step(150);
    EXPECT_NEAR(capsule.GetTransform().Position().y, 1.0f, 0.02f);
    EXPECT_TRUE(Near(Body(capsule).Velocity(), glm::vec3(0.0f), 0.05f));
    ASSERT_EQ(log.CountWith("Ground", false), 1);
    EXPECT_TRUE(Near(log.records[0].normal, glm::vec3(0.0f, 1.0f, 0.0f), 0.01f));
    ASSERT_EQ(groundLog.CountWith("Capsule", false), 1);
    EXPECT_TRUE(Near(groundLog.records[0].normal, glm::vec3(0.0f, -1.0f, 0.0f), 0.01f));
}

INSTANTIATE_TEST_SUITE_P(Paths, PhysicsCapsuleEitherWay, ::testing::Combine(::testing::Values(true, false), kBothPaths),
                         [](const ::testing::TestParamInfo<std::tuple<bool, CrowdPath>>& param) {
                             return std::string(std::get<0>(param.param) ? "LockedUpright" : "FreeToTurn") + CrowdPathName(std::get<1>(param.param));
                         });
