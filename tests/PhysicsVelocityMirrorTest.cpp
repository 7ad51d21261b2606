// The world keeps each body's linear velocity in a small array of its own
// (BodyMirror), which RigidBody::Velocity and SetVelocity use instead of the
// Bullet body. Whatever code does to a body between steps, the velocity it
// reads back is the one it should see, the next step starts from it, and after
// every step the mirror holds the Bullet body's velocity bit for bit.
#include "PhysicsTestContext.h"

#include "platform/physics/PhysicsInternal.h"

#include <functional>
#include <tuple>
#include <string>

namespace engine::physicstest {
namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

struct MirrorFixture;

/// A change made between steps: returns the body it is about and the
/// velocity that body must report right after it; `afterStep` is the level
/// velocity (x, z) it must have after one more step of free flight.
struct MirrorCase {
    std::string name;
    std::function<SceneObject&(MirrorFixture&, SceneObject& body, glm::vec3& expected)> change;
    std::function<glm::vec3(glm::vec3 expected)> afterStep;
};

struct MirrorFixture : PhysicsTestContext, ::testing::WithParamInterface<std::tuple<MirrorCase, bool>> {
    // For the changes in the table of cases.
    using PhysicsTestContext::Body;
    using PhysicsTestContext::scene;
    using PhysicsTestContext::Step;

    /// A ball and an upright capsule in the air, apart: nothing but gravity acts on them.
    SceneObject& AddBall(const std::string& name, glm::vec3 at) { return CreateSphere(name, at, 0.5f); }
    SceneObject& AddCapsule(const std::string& name, glm::vec3 at)
    {
        SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(at);
        o.AddComponent<CapsuleCollider>();
        RigidBody& body = o.AddComponent<RigidBody>();
        body.freezeRotationX = true;
        body.freezeRotationZ = true;
        return o;
    }

    SceneObject& AddLike(const SceneObject& like, glm::vec3 at)
    {
        return like.GetComponent<CapsuleCollider>() != nullptr ? AddCapsule("Added", at) : AddBall("Added", at);
    }

    /// Every body in the world reports its Bullet body's velocity, bit for bit.
    void ExpectMirrorMatchesBullet()
    {
        PhysicsWorld::Impl& w = physics::WorldAccess::Of(*world);
        size_t checked = 0;
        for (const physics::BodySlot& b : w.bodies) {
            if (b.body == nullptr || b.rigid == nullptr) {
                continue;
            }
            const glm::vec3 reported = b.body->Velocity();
            const btVector3& truth = b.rigid->getLinearVelocity();
            EXPECT_EQ(Bits(reported.x), Bits(truth.x())) << b.object->Name();
            EXPECT_EQ(Bits(reported.y), Bits(truth.y())) << b.object->Name();
            EXPECT_EQ(Bits(reported.z), Bits(truth.z())) << b.object->Name();
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
};

const glm::vec3 kSet(1.5f, 0.25f, -2.0f);

SceneObject& SetOnly(MirrorFixture&, SceneObject& o, glm::vec3& expected)
{
    MirrorFixture::Body(o).SetVelocity(kSet);
    expected = kSet;
    return o;
}

glm::vec3 Keeps(glm::vec3 expected) { return expected; }
glm::vec3 Stops(glm::vec3) { return glm::vec3(0.0f); }

const MirrorCase kCases[] = {
    {"SetVelocity", SetOnly, Keeps},
    {"SetTwiceLastWins",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         f.Body(o).SetVelocity(glm::vec3(9.0f));
         return SetOnly(f, o, expected);
     },
     Keeps},
    {"ImpulseAfterSet",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         f.Body(o).SetVelocity(kSet);
         f.Body(o).AddForce(glm::vec3(2.0f, 0.0f, 4.0f), ForceMode::Impulse);
         expected = kSet + glm::vec3(2.0f, 0.0f, 4.0f);
         return o;
     },
     Keeps},
    {"Teleported",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         SetOnly(f, o, expected);
         o.GetTransform().SetPosition(o.GetTransform().Position() + glm::vec3(0.0f, 0.0f, 3.0f));
         return o;
     },
     Keeps},
    {"MassChanged",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         SetOnly(f, o, expected);
         f.Body(o).mass = 4.0f;
         return o;
     },
     Keeps},
    {"TurnedKinematic",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         SetOnly(f, o, expected);
         f.Body(o).isKinematic = true;
         return o;
     },
     Stops},
    {"SetWhileKinematic",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         f.Body(o).isKinematic = true;
         f.Step();
         expected = f.Body(o).Velocity();
         f.Body(o).SetVelocity(kSet);
         return o;
     },
     Stops},
    {"DeactivatedAndBack",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         SetOnly(f, o, expected);
         o.SetActive(false);
         EXPECT_EQ(f.Body(o).Velocity(), kSet);
         o.SetActive(true);
         return o;
     },
     Keeps},
    {"AddedWithVelocity",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         return SetOnly(f, f.AddLike(o, glm::vec3(0.0f, 40.0f, 40.0f)), expected);
     },
     Keeps},
    {"AddedInTheSlotOfOneRemovedWithAVelocitySet",
     [](MirrorFixture& f, SceneObject& o, glm::vec3& expected) -> SceneObject& {
         f.Body(o).SetVelocity(kSet);
         const bool capsule = o.GetComponent<CapsuleCollider>() != nullptr;
         f.scene->Destroy(o);
         f.Step();
         SceneObject& added = capsule ? f.AddCapsule("Added", glm::vec3(0.0f, 40.0f, 40.0f)) : f.AddBall("Added", glm::vec3(0.0f, 40.0f, 40.0f));
         // A frame without a step builds the new body.
         f.scene->Frame(0.0f);
         expected = glm::vec3(0.0f);
         return added;
     },
     Keeps},
};

TEST_P(MirrorFixture, VelocityReadBackIsWhatTheNextStepStartsFrom)
{
    const auto& [c, capsule] = GetParam();
    SceneObject& ball = AddBall("Ball", glm::vec3(0.0f, 40.0f, 0.0f));
    SceneObject& upright = AddCapsule("Capsule", glm::vec3(20.0f, 40.0f, 0.0f));
    Step(3);
    ExpectMirrorMatchesBullet();

    glm::vec3 expected(0.0f);
    SceneObject& target = c.change(*this, capsule ? upright : ball, expected);
    const glm::vec3 reported = Body(target).Velocity();
    EXPECT_EQ(reported, expected);

    Step();
    ExpectMirrorMatchesBullet();
    // Free flight: only gravity changes the velocity, so the level part of
    // what was set is what the step started from.
    const glm::vec3 level = c.afterStep(expected);
    EXPECT_EQ(Body(target).Velocity().x, level.x);
    EXPECT_EQ(Body(target).Velocity().z, level.z);
    Step(2);
    ExpectMirrorMatchesBullet();
}

std::string MirrorCaseName(const ::testing::TestParamInfo<std::tuple<MirrorCase, bool>>& param)
{
    return std::get<0>(param.param).name + (std::get<1>(param.param) ? "Capsule" : "Ball");
}

INSTANTIATE_TEST_SUITE_P(Physics, MirrorFixture, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()), MirrorCaseName);

/// A crowd of capsules pressed together on the ground, driven every step
/// through Velocity and SetVelocity, with balls dropped among them: the
/// contacts of the crowd pass and of Bullet change every velocity, and the
/// mirror follows them all.
TEST_F(PhysicsTestContext, VelocityMirrorFollowsACrowdStepByStep)
{
    CreateGround();
    for (int i = 0; i < 24; ++i) {
        SceneObject& o = scene->CreateObject("Capsule" + std::to_string(i));
        o.GetTransform().SetPosition(glm::vec3(static_cast<float>(i % 6) * 1.1f - 3.0f, 1.0f, static_cast<float>(i / 6) * 1.1f - 2.0f));
        o.AddComponent<CapsuleCollider>();
        RigidBody& body = o.AddComponent<RigidBody>();
        body.freezeRotationX = true;
        body.freezeRotationZ = true;
        o.AddComponent<Inwards>();
    }
    for (int i = 0; i < 3; ++i) {
        CreateSphere("Ball" + std::to_string(i), glm::vec3(static_cast<float>(i) - 1.0f, 3.0f, 0.0f), 0.3f);
    }
    PhysicsWorld::Impl& w = physics::WorldAccess::Of(*world);
    for (int step = 0; step < 40; ++step) {
        Step();
        for (const physics::BodySlot& b : w.bodies) {
            if (b.body != nullptr && b.rigid != nullptr) {
                const btVector3& truth = b.rigid->getLinearVelocity();
                const glm::vec3 reported = b.body->Velocity();
                ASSERT_EQ(Bits(reported.x), Bits(truth.x())) << b.object->Name() << " step " << step;
                ASSERT_EQ(Bits(reported.y), Bits(truth.y())) << b.object->Name() << " step " << step;
                ASSERT_EQ(Bits(reported.z), Bits(truth.z())) << b.object->Name() << " step " << step;
            }
        }
    }
}

} // namespace
} // namespace engine::physicstest
