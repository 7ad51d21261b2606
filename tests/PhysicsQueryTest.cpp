// Overlap-sphere and ray queries of the physics world.
#include "tests/PhysicsTestContext.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::physicstest;

namespace {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    // Becomes the last part of the test's name, so googletest needs it unique within its suite and
    // made of letters, digits and underscores only.
    return param.param.name;
}

// A single layer bit, so that `kAllLayers & ~kGemLayer` takes the gem out of a query and leaves
// every other layer in.
constexpr uint32_t kGemLayer = 4u;

// Ground with its top at 0, a trigger zone, a solid crate and a gem on its own layer.
class PhysicsQueryScene : public PhysicsTestContext {
protected:
    // Googletest builds the fixture anew for each case, so no probe sees what an earlier one
    // stepped.
    PhysicsQueryScene()
    {
        CreateGround();
        CreateSphere("Zone", glm::vec3(5.0f, 1.0f, 0.0f), 1.0f, Motion::Static, true);
        // Spans x from -5.5 to -4.5 and y from 0 to 2, so it stands right on the ground.
        CreateBox("Crate", glm::vec3(-5.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 1.0f));
        SceneObject& gem = CreateSphere("Gem", glm::vec3(0.0f, 1.0f, 5.0f), 0.3f, Motion::Static, true);
        // The first argument is the layer the collider lies on, which a query's mask is held
        // against. The second lets it meet all layers.
        gem.GetComponent<SphereCollider>()->SetLayers(kGemLayer, kAllLayers);
    }
};

// One probe and the names it must find, in the order the query returns them. An empty list also
// means that CheckSphere must answer false.
struct ProbeCase {
    const char* name;
    glm::vec3 centre;
    float radius;
    uint32_t mask;
    std::vector<std::string> expected;
};

class PhysicsProbe : public PhysicsQueryScene, public ::testing::WithParamInterface<ProbeCase> {};

} // namespace

// Asks OverlapSphere and CheckSphere the same question, so that the list and the yes-or-no answer
// cannot drift apart.
TEST_P(PhysicsProbe, OverlapSphereFindsWhatOverlaps)
{
    const ProbeCase& c = GetParam();
    // Before and after a step: queries see colliders as soon as they join.
    for (int pass = 0; pass < 2; ++pass) {
        // Compares the vectors whole: a wrong order or a collider listed twice fails as well as a
        // missing one.
        EXPECT_EQ(OverlapNames(c.centre, c.radius, c.mask), c.expected) << "pass " << pass;
        EXPECT_EQ(world->CheckSphere(c.centre, c.radius, c.mask), !c.expected.empty()) << "pass " << pass;
        Step();
    }
}

// The probes sit close to the surfaces. The crate's side is at x = -4.5, so the probe at -4.35 is
// 0.15 away and a radius of 0.1 falls short; at a height of 0.05 the same radius reaches the
// ground. NegativeRadius and NoLayers sit at the centre of the zone, so only the bad radius or the
// empty mask can keep them from finding it.
INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsProbe,
    ::testing::Values(ProbeCase{"EmptySpot", {0.0f, 1.0f, 0.0f}, 0.1f, kAllLayers, {}},
                      ProbeCase{"OnTrigger", {5.0f, 1.0f, 0.0f}, 0.1f, kAllLayers, {"Zone"}},
                      ProbeCase{"OnSolid", {-5.0f, 1.0f, 0.0f}, 0.1f, kAllLayers, {"Crate"}},
                      ProbeCase{"GroundDoesNotReachHeightOne", {20.0f, 1.0f, 20.0f}, 0.1f, kAllLayers, {}},
                      ProbeCase{"TouchingTheGround", {20.0f, 0.05f, 20.0f}, 0.1f, kAllLayers, {"Ground"}},
                      ProbeCase{"JustOutsideTheCrateCorner", {-4.35f, 2.0f, 0.0f}, 0.1f, kAllLayers, {}},
                      ProbeCase{"GemOnItsLayer", {0.0f, 1.0f, 5.0f}, 0.1f, kGemLayer, {"Gem"}},
                      ProbeCase{"GemMaskedOut", {0.0f, 1.0f, 5.0f}, 0.1f, kAllLayers & ~kGemLayer, {}},
                      ProbeCase{"NegativeRadius", {5.0f, 1.0f, 0.0f}, -1.0f, kAllLayers, {}},
                      ProbeCase{"NoLayers", {5.0f, 1.0f, 0.0f}, 0.1f, 0u, {}}),
    CaseName<ProbeCase>);

// The centres lie 1, 2, 2 and 3 from the origin, which gives Near, the two Mids and then Far.
// Triggers, static, kinematic and dynamic colliders are mixed to show that none of this affects
// the order.
TEST_P(PhysicsPaths, OverlapSphereOrdersByDistanceThenJoinOrder)
{
    // Made in an order that differs from the expected one; the two "Mid"
    // spheres are equally far and keep the order in which they joined.
    CreateSphere("Far", glm::vec3(3.0f, 0.0f, 0.0f), 0.5f, Motion::Static);
    CreateSphere("MidFirst", glm::vec3(0.0f, 0.0f, 2.0f), 0.5f, Motion::Kinematic, true);
    CreateSphere("Near", glm::vec3(0.0f, 1.0f, 0.0f), 0.5f, Motion::Dynamic);
    CreateSphere("MidSecond", glm::vec3(-2.0f, 0.0f, 0.0f), 0.5f, Motion::Static, true);
    // Its nearest point is 6 - 0.5 = 5.5 away, beyond the query's radius of 4.
    CreateSphere("Outside", glm::vec3(0.0f, 0.0f, -6.0f), 0.5f, Motion::Static);
    const std::vector<std::string> expected{"Near", "MidFirst", "MidSecond", "Far"};
    EXPECT_EQ(OverlapNames(glm::vec3(0.0f), 4.0f), expected);
    // Starts with eight null entries: the call must replace what the vector holds, not append to
    // it, and leave it at the four hits it returns as its count.
    std::vector<Collider*> reused(8, nullptr);
    EXPECT_EQ(world->OverlapSphere(glm::vec3(0.0f), 4.0f, reused), 4u);
    ASSERT_EQ(reused.size(), 4u);
    EXPECT_EQ(reused[3]->Object().Name(), "Far");
}

TEST_P(PhysicsPaths, OverlapSphereOrdersAHundredsStrongCrowd)
{
    // Enough hits for the query's bulk ordering, distances spread over many
    // magnitudes, and rings of equal distance made out of join order.
    std::vector<glm::vec3> positions;
    for (int i = 0; i < 300; ++i) {
        // 7919 leaves 59 when divided by 60, so the first term runs through the 60 rings
        // backwards: i = 0 gives ring 0, i = 1 gives 59 * 0.13 + 0.01 = 7.68. The pattern repeats
        // every 60 spheres, so each ring gets five, whose join numbers lie 60 apart.
        const float ring = static_cast<float>((i * 7919) % 60) * 0.13f + 0.01f * static_cast<float>(i % 3);
        const float angle = static_cast<float>(i) * 0.7f;
        positions.emplace_back(ring * std::cos(angle), 0.0f, ring * std::sin(angle));
    }
    // The last two to join belong at the front. The one at the origin ties with spheres 0, 60,
    // 120, 180 and 240, whose ring is 0, and must follow them; the one at 1e-3 comes right after.
    positions.emplace_back(0.0f, 1e-3f, 0.0f);
    positions.emplace_back(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < positions.size(); ++i) {
        CreateSphere("S" + std::to_string(i), positions[i], 0.2f, i % 2 == 0 ? Motion::Static : Motion::Kinematic);
    }
    // The documented order: centre distance (as the world computes it), then join order.
    std::vector<size_t> expected(positions.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = i;
    }
    // The query's centre is the origin, so a position is its own offset. Spheres of one ring can
    // differ in the last bit after cos and sin, so the order has to come from these computed
    // values and not from the ring's number.
    auto d2 = [&](size_t i) { return glm::dot(positions[i], positions[i]); };
    // Stable, so that equal distances keep their rising index, which is the join order.
    std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) { return d2(a) < d2(b); });
    std::vector<std::string> names;
    for (size_t i : expected) {
        names.push_back("S" + std::to_string(i));
    }
    // A radius of 20 takes in even the outermost ring at 7.68, so all 302 names must come back.
    EXPECT_EQ(OverlapNames(glm::vec3(0.0f), 20.0f), names);
}

TEST_P(PhysicsPaths, EveryColliderOfABodyIsFoundOnItsOwn)
{
    SceneObject& enemy = CreateSphere("Enemy", glm::vec3(0.0f), 0.5f, Motion::Kinematic);
    SceneObject& head = scene->CreateObject("Head", &enemy);
    head.GetTransform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    head.AddComponent<SphereCollider>().radius = 0.25f;
    // Both centres are 0.5 from the probe, so the tie falls back to join order and the parent
    // comes first.
    EXPECT_EQ(OverlapNames(glm::vec3(0.0f, 0.5f, 0.0f), 2.0f), (std::vector<std::string>{"Enemy", "Head"}));
    // The probe reaches down to y = 1.2: inside the head, which ends at 1.25, and well above the
    // parent's top at 0.5. The child must be found although the body belongs to its parent.
    EXPECT_EQ(OverlapNames(glm::vec3(0.0f, 1.3f, 0.0f), 0.1f), std::vector<std::string>{"Head"});
}

// One small sphere held against one shape. The probe is in world space, after the object's move,
// turn and scale.
struct ShapeProbeCase {
    const char* name;
    Collider::Shape shape;
    glm::vec3 probe;
    float radius;
    bool overlaps;
};

class PhysicsShapeProbe : public PhysicsTestContext, public ::testing::WithParamInterface<ShapeProbeCase> {};

// Checks the exact surface of each shape under a turn and a scale of 2. No step is run first, so
// the collider must already be in place with its full transform.
TEST_P(PhysicsShapeProbe, ExactShapesRotatedAndScaled)
{
    const ShapeProbeCase& c = GetParam();
    // Turned 90 degrees about z: the capsule lies along x, the box's long side too.
    SceneObject& o = scene->CreateObject("Shape");
    o.GetTransform().SetPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    // The turn takes the local y axis, along which capsules and the box's long side run, onto the
    // world's x axis.
    o.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    o.GetTransform().SetLocalScale(glm::vec3(2.0f));
    switch (c.shape) {
    case Collider::Shape::Sphere:
        o.AddComponent<SphereCollider>().radius = 0.5f; // radius 1 at scale 2
        break;
    case Collider::Shape::Capsule: {
        CapsuleCollider& capsule = o.AddComponent<CapsuleCollider>();
        capsule.radius = 0.25f; // 0.5, length 4 from x = 8 to 12
        capsule.height = 2.0f;
        break;
    }
    case Collider::Shape::Box:
        // The size is local: 2 along y becomes 4 along x, from 8 to 12, and 0.5 becomes 1, so the
        // upper face is at y = 0.5.
        o.AddComponent<BoxCollider>().size = glm::vec3(0.5f, 2.0f, 0.5f); // 4 along x, 1 along y and z
        break;
    }
    EXPECT_EQ(world->CheckSphere(c.probe, c.radius), c.overlaps);
}

// The last two box cases tell a true distance from a box merely grown by the radius. From the edge
// at (12, 0.5), the probe at (12.05, 0.55) is about 0.071 away and touches with radius 0.1. The
// one at (12.08, 0.58) is about 0.113 away and does not, though it is only 0.08 off along each
// axis.
INSTANTIATE_TEST_SUITE_P(Physics, PhysicsShapeProbe,
                         ::testing::Values(ShapeProbeCase{"SphereInside", Collider::Shape::Sphere, {10.9f, 0, 0}, 0.05f, true},
                                           ShapeProbeCase{"SphereOutside", Collider::Shape::Sphere, {11.2f, 0, 0}, 0.1f, false},
                                           ShapeProbeCase{"CapsuleTip", Collider::Shape::Capsule, {7.95f, 0, 0}, 0.1f, true},
                                           ShapeProbeCase{"CapsuleBeyondTip", Collider::Shape::Capsule, {7.85f, 0, 0}, 0.1f, false},
                                           ShapeProbeCase{"CapsuleSide", Collider::Shape::Capsule, {9.0f, 0.55f, 0}, 0.1f, true},
                                           ShapeProbeCase{"CapsuleAboveSide", Collider::Shape::Capsule, {9.0f, 0.65f, 0}, 0.1f, false},
                                           ShapeProbeCase{"BoxEnd", Collider::Shape::Box, {12.05f, 0, 0}, 0.1f, true},
                                           ShapeProbeCase{"BoxBeyondEnd", Collider::Shape::Box, {12.15f, 0, 0}, 0.1f, false},
                                           ShapeProbeCase{"BoxAboveMiddle", Collider::Shape::Box, {10.0f, 0.65f, 0}, 0.1f, false},
                                           ShapeProbeCase{"BoxNearEdge", Collider::Shape::Box, {12.05f, 0.55f, 0}, 0.1f, true},
                                           ShapeProbeCase{"BoxOffCorner", Collider::Shape::Box, {12.08f, 0.58f, 0}, 0.1f, false}),
                         CaseName<ShapeProbeCase>);

TEST_P(PhysicsPaths, QueriesSeeBodiesWhereTheLastStepLeftThem)
{
    SceneObject& bullet = CreateSphere("Bullet", glm::vec3(0.0f), 0.1f);
    // Without gravity the path stays on the x axis, where the probes are.
    Body(bullet).useGravity = false;
    Body(bullet).SetVelocity(glm::vec3(40.0f, 0.0f, 0.0f));
    // Five steps at 40 m/s are to bring it to x = 4, that is 0.8 per step.
    Step(5);
    EXPECT_EQ(OverlapNames(glm::vec3(4.0f, 0.0f, 0.0f), 0.05f), std::vector<std::string>{"Bullet"});
    // x = 3.2 is where the bullet was one step earlier, so a query that lags a step behind would
    // find it here.
    EXPECT_TRUE(OverlapNames(glm::vec3(3.2f, 0.0f, 0.0f), 0.05f).empty());
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast(glm::vec3(4.0f, 5.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit));
    EXPECT_EQ(hit.object, &bullet);
}

// ---- ray casts ------------------------------------------------------------------------

namespace {

// Two spheres on the x axis at 5 and 10, radius 0.5, and a wall far away.
class PhysicsRayScene : public PhysicsTestContext {
protected:
    SceneObject* nearBall = nullptr;
    SceneObject* farBall = nullptr;

    PhysicsRayScene()
    {
        // Joins before the nearer ball, so a ray that simply took the first collider to join would
        // report the wrong one.
        farBall = &CreateSphere("Far", glm::vec3(10.0f, 0.0f, 0.0f), 0.5f, Motion::Static);
        nearBall = &CreateSphere("Near", glm::vec3(5.0f, 0.0f, 0.0f), 0.5f, Motion::Kinematic);
        // Its near face is at x = 4999.5 and it reaches from y = -5 to 5, so a ray at y = 3 clears
        // both balls and still meets it.
        CreateBox("Wall", glm::vec3(5000.0f, 0.0f, 0.0f), glm::vec3(1.0f, 10.0f, 10.0f));
    }
};

// A ray and the hit it must report. Distance and normal are not looked at when no hit is expected,
// and the direction need not be of unit length.
struct RayCase {
    const char* name;
    glm::vec3 origin;
    glm::vec3 direction;
    float maxDistance;
    const char* expected; // nullptr: no hit
    float distance;
    glm::vec3 normal;
};

class PhysicsRay : public PhysicsRayScene, public ::testing::WithParamInterface<RayCase> {};

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

} // namespace

TEST_P(PhysicsRay, HitsTheNearestColliderInReach)
{
    const RayCase& c = GetParam();
    RaycastHit hit;
    bool found = world->Raycast(c.origin, c.direction, hit, c.maxDistance);
    // A miss must also leave the fresh hit without a collider.
    if (c.expected == nullptr) {
        EXPECT_FALSE(found);
        EXPECT_EQ(hit.collider, nullptr);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.object->Name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_TRUE(Near(hit.normal, c.normal, 1e-3f));
    // The reach is measured along the unit direction, whatever length the caller gave. The zero
    // direction never gets here, since its case expects no hit and has returned above.
    EXPECT_TRUE(Near(hit.point, c.origin + glm::normalize(c.direction) * c.distance, 1e-3f));
}

// A ray that starts inside a collider passes out of it without a hit: from x = 5.2 inside Near it
// goes on to Far's surface at 9.5, which is 4.3. From the wall's middle at 5000 it meets Far's
// other side at 10.5, which is 4989.5. GrazingMissesBoth runs 0.1 above the balls and is kept to
// 100, because without an end it would meet the wall.
INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsRay,
    ::testing::Values(RayCase{"NearestOfTwo", {0, 0, 0}, {1, 0, 0}, kUnlimited, "Near", 4.5f, {-1, 0, 0}},
                      RayCase{"DirectionLengthDoesNotMatter", {0, 0, 0}, {7, 0, 0}, kUnlimited, "Near", 4.5f, {-1, 0, 0}},
                      RayCase{"TooShort", {0, 0, 0}, {1, 0, 0}, 4.4f, nullptr, 0.0f, {}},
                      RayCase{"JustLongEnough", {0, 0, 0}, {1, 0, 0}, 4.6f, "Near", 4.5f, {-1, 0, 0}},
                      RayCase{"StartsInsideNear", {5.2f, 0, 0}, {1, 0, 0}, kUnlimited, "Far", 4.3f, {-1, 0, 0}},
                      RayCase{"FromTheOtherSide", {20, 0, 0}, {-1, 0, 0}, kUnlimited, "Far", 9.5f, {1, 0, 0}},
                      RayCase{"GrazingMissesBoth", {0, 0.6f, 0}, {1, 0, 0}, 100.0f, nullptr, 0.0f, {}},
                      RayCase{"UnlimitedReachesTheWall", {0, 3, 0}, {1, 0, 0}, kUnlimited, "Wall", 4999.5f, {-1, 0, 0}},
                      RayCase{"StartsInsideTheWall", {5000, 0, 0}, {-1, 0, 0}, kUnlimited, "Far", 4989.5f, {1, 0, 0}},
                      RayCase{"ZeroDirection", {0, 0, 0}, {0, 0, 0}, kUnlimited, nullptr, 0.0f, {}},
                      RayCase{"Behind", {0, 0, 0}, {-1, 0, 0}, kUnlimited, nullptr, 0.0f, {}}),
    CaseName<RayCase>);

// A hit names both the collider with its own object and the body with the object that carries it.
// The two objects differ here, as the capsule sits on a child of the body's object.
TEST_P(PhysicsPaths, RayReportsTheBodyThatOwnsAChildCollider)
{
    SceneObject& enemy = scene->CreateObject("Enemy");
    enemy.SetTag("Enemy");
    enemy.GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, 8.0f));
    RigidBody& body = enemy.AddComponent<RigidBody>();
    body.isKinematic = true;
    SceneObject& torso = scene->CreateObject("Torso", &enemy);
    torso.GetTransform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    CapsuleCollider& capsule = torso.AddComponent<CapsuleCollider>();
    // Covers x from 2.5 to 3.5, clear of the first ray, which runs at x = 0.
    SceneObject& post = CreateBox("Post", glm::vec3(3.0f, 1.0f, 8.0f), glm::vec3(1.0f, 2.0f, 1.0f));

    RaycastHit hit;
    ASSERT_TRUE(world->Raycast(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit));
    EXPECT_EQ(hit.collider, &capsule);
    EXPECT_EQ(hit.object, &torso);
    EXPECT_EQ(hit.body, &body);
    EXPECT_EQ(hit.bodyObject, &enemy);
    EXPECT_TRUE(hit.bodyObject->CompareTag("Enemy"));
    // The capsule's axis is at z = 8, less its radius of 0.5.
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);

    // A collider without a body stands for itself.
    ASSERT_TRUE(world->Raycast(glm::vec3(3.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit));
    // The same hit is used again, so the enemy's body from the cast before must be overwritten
    // with null.
    EXPECT_EQ(hit.body, nullptr);
    EXPECT_EQ(hit.bodyObject, &post);
    // From above, the ray meets the capsule's upper cap (top at y = 2).
    ASSERT_TRUE(world->Raycast(glm::vec3(0.0f, 10.0f, 8.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);
    EXPECT_TRUE(Near(hit.normal, glm::vec3(0.0f, 1.0f, 0.0f), 1e-3f));
}

// With the default mask a ray stops at a trigger like at any other collider; only the mask lets it
// through to what lies behind.
TEST_P(PhysicsPaths, RayMaskPassesThroughOtherLayers)
{
    SceneObject& gem = CreateSphere("Gem", glm::vec3(0.0f, 0.0f, 3.0f), 0.5f, Motion::Static, true);
    gem.GetComponent<SphereCollider>()->SetLayers(kGemLayer, kAllLayers);
    CreateSphere("Enemy", glm::vec3(0.0f, 0.0f, 6.0f), 0.5f, Motion::Kinematic);
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit));
    EXPECT_EQ(hit.object->Name(), "Gem");
    ASSERT_TRUE(world->Raycast(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit, kUnlimited, kAllLayers & ~kGemLayer));
    EXPECT_EQ(hit.object->Name(), "Enemy");
}

namespace {

// Shows whether a query leaves a trace in the simulation. The order in which two bodies are built
// decides how a pile of overlapping balls settles, so the final positions reveal whether a query
// had the first one built early.
class PhysicsQueryPoint : public PhysicsTestContext {
protected:
    enum class Asked { Nothing, Ray, NoLayers };

    // A new scene with a ball on the ground and two slots that two removed
    // bodies left, so that the next two joiners take them in reverse order.
    SceneObject& BaseBesideFreedSlots()
    {
        NewScene();
        CreateGround();
        SceneObject& first = CreateSphere("Gone1", glm::vec3(20.0f, 0.5f, 0.0f), 0.5f);
        SceneObject& second = CreateSphere("Gone2", glm::vec3(-20.0f, 0.5f, 0.0f), 0.5f);
        SceneObject& base = CreateSphere("Base", glm::vec3(0.0f, 0.5f, 0.0f), 0.5f);
        // The bodies have to be in the simulation before they are removed, or they would leave no
        // slots behind.
        Step(2);
        scene->Destroy(first);
        scene->Destroy(second);
        // Completes the removals before the caller adds its balls, which are to take the freed
        // slots.
        Step(1);
        return base;
    }

    // Two balls join one after the other, pressed into a third; the slots
    // two removed bodies left make the second one take the lower slot. A
    // query between the two builds the first one on its own. Returns where
    // the three are a few steps later.
    std::vector<glm::vec3> PileAfter(Asked asked)
    {
        SceneObject& base = BaseBesideFreedSlots();
        // The centre is about 0.64 from the base's and B's will be about 0.61, both less than the
        // two radii together, so each is pushed out of the base. A and B are about 1.17 apart and
        // do not touch at first.
        SceneObject& a = CreateSphere("A", glm::vec3(0.6f, 0.7f, 0.1f), 0.5f);
        RaycastHit hit;
        if (asked == Asked::Ray) {
            // Runs level at y = 5, above everything in the scene. What it hits does not matter,
            // only that the world was asked.
            world->Raycast(glm::vec3(0.0f, 5.0f, 5.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit);
        } else if (asked == Asked::NoLayers) {
            // The centre lies inside the base, so only the empty mask makes this false. The query
            // must still build what has joined, although it can find nothing.
            EXPECT_FALSE(world->CheckSphere(glm::vec3(0.0f, 0.5f, 0.0f), 0.0f, 0u));
        }
        // Must come after the query: A alone is waiting when the world is asked, and B joins
        // afterwards.
        SceneObject& b = CreateSphere("B", glm::vec3(-0.55f, 0.75f, -0.1f), 0.5f);
        // Long enough for the overlaps to be pushed apart, and for a different build order to show
        // in the positions.
        Step(20);
        return {base.GetTransform().Position(), a.GetTransform().Position(), b.GetTransform().Position()};
    }
};

} // namespace

TEST_F(PhysicsQueryPoint, AQueryOfNoLayersBuildsWhatJoinedAsAnyQueryDoes)
{
    const std::vector<glm::vec3> unasked = PileAfter(Asked::Nothing);
    const std::vector<glm::vec3> rayed = PileAfter(Asked::Ray);
    // Guards the comparison below: if the query made no difference to the pile, the last check
    // would pass whatever an empty mask did. Positions are compared exactly, without a tolerance.
    ASSERT_NE(unasked, rayed) << "the set-up must show the order the balls were built in";
    EXPECT_EQ(PileAfter(Asked::NoLayers), rayed);
}

namespace {

// Runs what it is given in its next tick, that is inside a frame.
class MakesInItsTick : public Component {
public:
    // Empty means there is nothing to do. It is cleared before it is called, so each function set
    // here runs once.
    std::function<void()> make;
    void Tick(float /*deltaTime*/) override
    {
        if (make) {
            // Moved into a local first, so the callable outlives its own call even if it sets
            // `make` again. A moved-from function may hold anything, hence the explicit null.
            std::function<void()> call = std::move(make);
            make = nullptr;
            call();
        }
    }
    static void Describe(TypeBuilder<MakesInItsTick>& /*t*/) {}
};

// Its PileAfter hides the one of the base class, so inside this fixture the argument says whether
// to query, not what to ask.
class PhysicsBetweenFrames : public PhysicsQueryPoint {
protected:
    // The pile of PhysicsQueryPoint, with the first ball made inside a frame
    // and the second one after that frame: a caller that queries the world
    // between the two frames (a built-in player, a test driver) must not
    // change where the balls end.
    std::vector<glm::vec3> PileAfter(bool queried)
    {
        // The test calls this twice on one registry, so the second call finds the component
        // already registered.
        if (registry.Find("MakesInItsTick") == nullptr) {
            registry.Add<MakesInItsTick>("MakesInItsTick");
        }
        SceneObject& base = BaseBesideFreedSlots();
        SceneObject* a = nullptr;
        // The function holds `a` by reference and runs during the step below, while this call is
        // still on the stack.
        scene->CreateObject("Maker").AddComponent<MakesInItsTick>().make = [&] { a = &CreateSphere("A", glm::vec3(0.6f, 0.7f, 0.1f), 0.5f); };
        Step(1);
        // An ASSERT cannot be used in a function that returns a value, so the run goes on after a
        // failure and the return below has to allow for null.
        EXPECT_NE(a, nullptr);
        if (queried) {
            RaycastHit hit;
            world->Raycast(glm::vec3(0.0f, 5.0f, 5.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit);
        }
        SceneObject& b = CreateSphere("B", glm::vec3(-0.55f, 0.75f, -0.1f), 0.5f);
        Step(20);
        return {base.GetTransform().Position(), a != nullptr ? a->GetTransform().Position() : glm::vec3(0.0f), b.GetTransform().Position()};
    }
};

} // namespace

TEST_F(PhysicsBetweenFrames, AQueryBetweenFramesChangesNothingTheStepsCompute)
{
    // Each call builds its own new scene, so it does not matter which of the two is evaluated
    // first. The positions must be equal exactly.
    EXPECT_EQ(PileAfter(true), PileAfter(false));
}
