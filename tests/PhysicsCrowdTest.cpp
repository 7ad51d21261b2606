// Upright capsule bodies (rotation locked about x and z) meeting each other:
// the world's crowd pass, with Bullet still handling the ground, walls and
// every other kind of body.
#include "tests/PhysicsTestContext.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <tuple>

using namespace engine;
using namespace engine::physicstest;

namespace {

/// Drives its body along the ground at a fixed velocity, as the game's
/// characters do, keeping the vertical velocity.
class Drive : public Component {
public:
    glm::vec3 velocity{0.0f};

protected:
    void PhysicsStep() override
    {
        if (RigidBody* body = Object().GetComponent<RigidBody>()) {
            glm::vec3 v = body->Velocity();
            body->SetVelocity(glm::vec3(velocity.x, v.y, velocity.z));
        }
    }
};

class PhysicsCrowdScene : public PhysicsTestContext {
protected:
    PhysicsCrowdScene() { registry.Add<Drive>("Drive"); }

    SceneObject& CreateCharacter(const std::string& name, glm::vec3 position, float mass = 1.0f)
    {
        SceneObject& o = scene->CreateObject(name);
        o.GetTransform().SetPosition(position);
        CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
        c.radius = 0.5f;
        c.height = 2.0f;
        RigidBody& body = o.AddComponent<RigidBody>();
        body.mass = mass;
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        return o;
    }

    static float GroundDistance(SceneObject& a, SceneObject& b)
    {
        glm::vec3 d = a.GetTransform().Position() - b.GetTransform().Position();
        return std::hypot(d.x, d.z);
    }
};

/// Every scene on both paths: the crowd pass, and Bullet alone (which is
/// how the pass is measured; where the two differ the test says so).
class PhysicsCrowd : public PhysicsCrowdScene, public ::testing::WithParamInterface<CrowdPath> {
protected:
    PhysicsCrowd() { UsePath(GetParam()); }
};

template <class Case>
class PhysicsCrowdCases : public PhysicsCrowdScene, public ::testing::WithParamInterface<std::tuple<Case, CrowdPath>> {
protected:
    PhysicsCrowdCases() { UsePath(std::get<1>(this->GetParam())); }
    static const Case& CaseOf() { return std::get<0>(PhysicsCrowdCases::GetParam()); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Paths, PhysicsCrowd, kBothPaths, PathTestName);

TEST_P(PhysicsCrowd, CharactersRunningIntoEachOtherStopTouchingAndMeetOncePerEntry)
{
    CreateGround();
    SceneObject& a = CreateCharacter("A", glm::vec3(-3.0f, 1.0f, 0.0f));
    SceneObject& b = CreateCharacter("B", glm::vec3(3.0f, 1.0f, 0.0f));
    Drive& driveA = a.AddComponent<Drive>();
    Drive& driveB = b.AddComponent<Drive>();
    driveA.velocity = glm::vec3(3.0f, 0.0f, 0.0f);
    driveB.velocity = glm::vec3(-3.0f, 0.0f, 0.0f);
    ContactLog& logA = Log(a);
    ContactLog& logB = Log(b);

    float closest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 100; ++i) {
        Step();
        closest = std::min(closest, GroundDistance(a, b));
        ASSERT_LT(a.GetTransform().Position().x, b.GetTransform().Position().x) << "passed through at step " << i;
    }
    // Pressed together, they rest at about two radii and never much less.
    // Bullet alone has no speculative contacts between them: they run into
    // each other by up to a step's travel before it parts them.
    EXPECT_NEAR(GroundDistance(a, b), 1.0f, 0.02f);
    EXPECT_GT(closest, OnCrowdPass() ? 0.95f : 0.9f);
    ASSERT_EQ(logA.CountWith("B", false), 1);
    ASSERT_EQ(logB.CountWith("A", false), 1);
    // Each hears a normal pointing at itself from the other, along the ground.
    EXPECT_TRUE(Near(logA.records.back().normal, glm::vec3(-1.0f, 0.0f, 0.0f), 0.01f));
    EXPECT_TRUE(Near(logB.records.back().normal, glm::vec3(1.0f, 0.0f, 0.0f), 0.01f));

    // Apart and back together: a second entry.
    driveA.velocity = -driveA.velocity;
    driveB.velocity = -driveB.velocity;
    Step(25);
    EXPECT_GT(GroundDistance(a, b), 2.0f);
    driveA.velocity = -driveA.velocity;
    driveB.velocity = -driveB.velocity;
    Step(40);
    EXPECT_EQ(logA.CountWith("B", false), 2);
    EXPECT_EQ(logB.CountWith("A", false), 2);
}

// A force on one body pushes the other along, both accelerating as one mass
// (no gravity and no ground: nothing else acts on them).
struct PushCase {
    float pusher;
    float pushed;
};

class PhysicsCrowdPush : public PhysicsCrowdCases<PushCase> {};

TEST_P(PhysicsCrowdPush, ForceMovesBothAsOneMass)
{
    const PushCase p = CaseOf();
    SceneObject& a = CreateCharacter("A", glm::vec3(0.0f, 1.0f, 0.0f), p.pusher);
    SceneObject& b = CreateCharacter("B", glm::vec3(1.0f, 1.0f, 0.0f), p.pushed);
    Body(a).useGravity = false;
    Body(b).useGravity = false;
    constexpr float kForce = 20.0f;
    constexpr int kSteps = 50;
    for (int i = 0; i < kSteps; ++i) {
        Body(a).AddForce(glm::vec3(kForce, 0.0f, 0.0f));
        Step();
    }
    const float seconds = kSteps * Time::kFixedStep;
    const float expected = 0.5f * kForce / (p.pusher + p.pushed) * seconds * seconds;
    EXPECT_NEAR(b.GetTransform().Position().x - 1.0f, expected, 0.1f * expected);
    EXPECT_NEAR(GroundDistance(a, b), 1.0f, 0.03f);
    EXPECT_NEAR(Body(a).Velocity().x, Body(b).Velocity().x, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Masses, PhysicsCrowdPush,
                         ::testing::Combine(::testing::Values(PushCase{1.0f, 1.0f}, PushCase{1.0f, 3.0f}, PushCase{3.0f, 1.0f}), kBothPaths));

TEST_P(PhysicsCrowd, CharactersOnLayersThatDoNotMeetPassThroughEachOther)
{
    CreateGround();
    SceneObject& a = CreateCharacter("A", glm::vec3(-2.0f, 1.0f, 0.0f));
    SceneObject& b = CreateCharacter("B", glm::vec3(2.0f, 1.0f, 0.0f));
    a.GetComponent<CapsuleCollider>()->SetLayers(2u, ~2u);
    b.GetComponent<CapsuleCollider>()->SetLayers(2u, ~2u);
    a.AddComponent<Drive>().velocity = glm::vec3(4.0f, 0.0f, 0.0f);
    ContactLog& log = Log(a);
    Step(75);
    EXPECT_GT(a.GetTransform().Position().x, 3.0f);
    EXPECT_EQ(log.CountWith("B", false), 0);
    EXPECT_EQ(log.CountWith("Ground", false), 1);
}

TEST_P(PhysicsCrowd, PressedCrowdKeepsApartAndRunsTheSameEveryTime)
{
    auto run = [this](std::vector<glm::vec3>& out) {
        NewScene();
        CreateGround();
        std::vector<SceneObject*> crowd;
        for (int i = 0; i < 100; ++i) {
            glm::vec3 start(static_cast<float>(i % 10) * 1.5f - 6.75f, 1.0f, static_cast<float>(i / 10) * 1.5f - 6.75f);
            SceneObject& o = CreateCharacter("C" + std::to_string(i), start);
            glm::vec3 towards = -glm::vec3(start.x, 0.0f, start.z);
            o.AddComponent<Drive>().velocity = glm::length(towards) > 0.0f ? glm::normalize(towards) * 3.5f : glm::vec3(0.0f);
            crowd.push_back(&o);
        }
        Step(200);
        out.clear();
        for (SceneObject* o : crowd) {
            out.push_back(o->GetTransform().Position());
        }
    };
    std::vector<glm::vec3> first;
    std::vector<glm::vec3> second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], second[i]) << "body " << i;
    }
    float closest = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(first[i].y, 1.0f, 0.05f) << "body " << i << " left the ground";
        for (size_t j = i + 1; j < first.size(); ++j) {
            closest = std::min(closest, std::hypot(first[i].x - first[j].x, first[i].z - first[j].z));
        }
    }
    // Everyone pushes inwards every step; overlaps stay shallow.
    EXPECT_GT(closest, 0.8f);
}

TEST_P(PhysicsCrowd, CharacterTurnedKinematicTriggerIsPassedThroughAndReportsTheVisitor)
{
    // As a dead enemy becomes a corpse that others walk through.
    CreateGround();
    SceneObject& walker = CreateCharacter("Walker", glm::vec3(-3.0f, 1.0f, 0.0f));
    SceneObject& corpse = CreateCharacter("Corpse", glm::vec3(0.0f, 1.0f, 0.0f));
    Drive& drive = walker.AddComponent<Drive>();
    drive.velocity = glm::vec3(3.0f, 0.0f, 0.0f);
    Step(50);
    EXPECT_NEAR(GroundDistance(walker, corpse), 1.0f, 0.1f) << "pushes the corpse while it is solid";

    drive.velocity = glm::vec3(-3.0f, 0.0f, 0.0f);
    Step(20);
    Body(corpse).SetKinematic(true);
    corpse.GetComponent<CapsuleCollider>()->SetTrigger(true);
    const float corpseX = corpse.GetTransform().Position().x;
    ContactLog& log = Log(corpse);
    drive.velocity = glm::vec3(3.0f, 0.0f, 0.0f);
    Step(75);
    EXPECT_GT(walker.GetTransform().Position().x, corpseX + 1.0f) << "past the far side";
    EXPECT_FLOAT_EQ(corpse.GetTransform().Position().x, corpseX);
    EXPECT_EQ(log.CountWith("Walker", true), 1);
}

TEST_P(PhysicsCrowd, FreeCapsuleAndKinematicCapsuleStillBlockCharacters)
{
    // Pairs with a body outside the crowd stay Bullet's.
    CreateGround();
    SceneObject& walker = CreateCharacter("Walker", glm::vec3(-3.0f, 1.0f, 0.0f));
    walker.AddComponent<Drive>().velocity = glm::vec3(3.0f, 0.0f, 0.0f);
    SceneObject& post = CreateCharacter("Post", glm::vec3(0.0f, 1.0f, 0.0f));
    Body(post).SetKinematic(true);
    Step(60);
    EXPECT_NEAR(GroundDistance(walker, post), 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(post.GetTransform().Position().x, 0.0f);
}

TEST_P(PhysicsCrowd, TippedCapsulePressedFromAboveStaysOnTheFloor)
{
    // Code may turn a character on its side (its rotation is only locked
    // against contacts); a crowd pressing on it must not drive it through.
    CreateGround();
    SceneObject& lying = CreateCharacter("Lying", glm::vec3(0.0f, 0.5f, 0.0f));
    lying.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    std::vector<SceneObject*> pressing;
    for (int i = 0; i < 6; ++i) {
        float a = static_cast<float>(i) * 1.0472f;
        SceneObject& o = CreateCharacter("P" + std::to_string(i), glm::vec3(2.5f * std::cos(a), 1.0f, 2.5f * std::sin(a)));
        o.AddComponent<Drive>().velocity = -glm::vec3(std::cos(a), 0.0f, std::sin(a)) * 3.0f;
        pressing.push_back(&o);
    }
    for (int i = 0; i < 150; ++i) {
        Step();
        ASSERT_GT(lying.GetTransform().Position().y, 0.3f) << "sank at step " << i;
    }
    for (SceneObject* o : pressing) {
        EXPECT_NEAR(o->GetTransform().Position().y, 1.0f, 0.1f) << o->Name();
    }
}

TEST_P(PhysicsCrowd, BodyLockedAboutEveryAxisKeepsTheRotationCodeGaveIt)
{
    // Bullet hands a rotation back through a matrix, which rounds; a body
    // that cannot turn must not drift from what code set, step after step.
    CreateGround();
    std::vector<std::pair<SceneObject*, glm::quat>> turned;
    const float yaws[] = {37.0f, 113.0f, 171.3f, 251.0f, 300.5f, 359.0f};
    for (size_t i = 0; i < std::size(yaws); ++i) {
        SceneObject& o = CreateCharacter("C" + std::to_string(i), glm::vec3(2.0f * static_cast<float>(i), 1.0f, 0.0f));
        o.GetTransform().SetRotation(glm::angleAxis(glm::radians(yaws[i]), glm::vec3(0.0f, 1.0f, 0.0f)));
        turned.emplace_back(&o, o.GetTransform().Rotation());
    }
    Step(100);
    for (const auto& [o, set] : turned) {
        EXPECT_EQ(o->GetTransform().Rotation(), set) << o->Name();
    }
}

// The crowd pass keeps its own list of static boxes: it must follow a wall
// that code moves, takes away or puts down after the characters joined.
enum class WallChange { Moved, Removed, AddedLater };

class PhysicsCrowdWall : public PhysicsCrowdCases<WallChange> {};

TEST_P(PhysicsCrowdWall, CharacterMeetsTheWallWhereItIsNow)
{
    CreateGround();
    SceneObject& walker = CreateCharacter("Walker", glm::vec3(0.0f, 1.0f, 0.0f));
    Step(5);
    SceneObject* wall = nullptr;
    const WallChange change = CaseOf();
    if (change != WallChange::AddedLater) {
        wall = &CreateBox("Wall", glm::vec3(8.0f, 2.0f, 0.0f), glm::vec3(1.0f, 4.0f, 10.0f));
        Step(5);
    }
    switch (change) {
    case WallChange::Moved:
        wall->GetTransform().SetPosition(glm::vec3(4.0f, 2.0f, 0.0f));
        break;
    case WallChange::Removed:
        scene->Destroy(*wall);
        break;
    case WallChange::AddedLater:
        CreateBox("Wall", glm::vec3(4.0f, 2.0f, 0.0f), glm::vec3(1.0f, 4.0f, 10.0f));
        break;
    }
    walker.AddComponent<Drive>().velocity = glm::vec3(4.0f, 0.0f, 0.0f);
    Step(100);
    const float x = walker.GetTransform().Position().x;
    if (change == WallChange::Removed) {
        // Eight metres in two seconds; the wall would have stopped it at 7.
        EXPECT_GT(x, 7.5f) << "walked on where the wall was";
    } else {
        // The wall's near face is at x = 3.5; the walker's radius is 0.5.
        EXPECT_NEAR(x, 3.0f, 0.03f);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PhysicsCrowdWall,
                         ::testing::Combine(::testing::Values(WallChange::Moved, WallChange::Removed, WallChange::AddedLater), kBothPaths));
