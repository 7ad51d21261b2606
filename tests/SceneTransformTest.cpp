// Transforms: world values through rotated and scaled parents, setting world
// values under a parent, re-parenting that keeps the world placement, and the
// axis convention.

#include "tests/SceneTestKit.h"

#include <glm/gtc/quaternion.hpp>

namespace engine::scenetest {
namespace {

// Members left out of a table row mean no change: glm's quaternion constructor takes w first, so
// 1, 0, 0, 0 is the identity. A row such as {{5, 0, 0}} therefore moves without turning or
// scaling.
struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// Writes the local values. For an object without a parent these are its world values as well.
void Place(SceneObject& object, const Placement& p)
{
    object.GetTransform().SetLocalPosition(p.position);
    object.GetTransform().SetLocalRotation(p.rotation);
    object.GetTransform().SetLocalScale(p.scale);
}

// A quarter turn about +x takes +z to -y. In the Pitched case the child's (0, 0, 1) becomes (0,
// -1, 0), which the parent's position (0, 1, 0) brings to the origin.
const glm::quat kPitchDown = glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f));

// Pairs two local placements with the world result they must give. There is no expected scale,
// because the test works it out as parent times child.
struct WorldCase {
    const char* name;
    Placement parent;
    Placement child;
    glm::vec3 worldPosition;
    glm::quat worldRotation;

    // GoogleTest finds this through argument-dependent lookup and prints the name of a failing
    // case instead of its raw bytes.
    friend void PrintTo(const WorldCase& c, std::ostream* os) { *os << c.name; }
};

// Worked by hand: scale first, then rotate, then translate; a yaw turns +z
// towards +x, so +x goes to -z.
const WorldCase kWorldCases[] = {
    {"Identity", {}, {{1, 2, 3}, Yawed(0), glm::vec3(1)}, {1, 2, 3}, Yawed(0)},
    {"Translated", {{5, 0, 0}}, {{1, 2, 3}}, {6, 2, 3}, Yawed(0)},
    {"Yawed", {{0, 0, 0}, Yawed(90)}, {{0, 0, 1}, Yawed(0)}, {1, 0, 0}, Yawed(90)},
    {"YawedSideways", {{0, 0, 0}, Yawed(90)}, {{1, 0, 0}, Yawed(45)}, {0, 0, -1}, Yawed(135)},
    {"Scaled", {{0, 0, 0}, Yawed(0), glm::vec3(2)}, {{1, 2, 3}}, {2, 4, 6}, Yawed(0)},
    {"ScaledUnevenly", {{0, 0, 0}, Yawed(0), {1, 2, 3}}, {{1, 1, 1}}, {1, 2, 3}, Yawed(0)},
    {"AllThree", {{1, 0, 0}, Yawed(90), glm::vec3(2)}, {{0, 0, 1}, Yawed(90)}, {3, 0, 0}, Yawed(180)},
    {"TurnedRoundAndShrunk", {{0, 0, 10}, Yawed(180), glm::vec3(0.5f)}, {{2, 0, 4}}, {-1, 0, 8}, Yawed(180)},
    {"Pitched", {{0, 1, 0}, kPitchDown}, {{0, 0, 1}}, {0, 0, 0}, kPitchDown},
};

class SceneTransformWorld : public SceneKit, public ::testing::WithParamInterface<WorldCase> {};

// Asks for the same point in several ways that must agree. In AllThree the child's (0, 0, 1)
// doubles to (0, 0, 2), the yaw of 90 turns it to (2, 0, 0), and the parent's position moves it to
// (3, 0, 0).
TEST_P(SceneTransformWorld, ReadsThroughTheParent)
{
    const WorldCase& c = GetParam();
    SceneObject& parent = scene.CreateObject("Parent");
    Place(parent, c.parent);
    SceneObject& child = scene.CreateObject("Child", &parent);
    Place(child, c.child);
    const Transform& t = child.GetTransform();
    EXPECT_TRUE(Near(t.Position(), c.worldPosition));
    EXPECT_TRUE(SameRotation(t.Rotation(), c.worldRotation));
    // glm matrices are column-major, so column 3 holds the translation.
    EXPECT_TRUE(Near(glm::vec3(t.WorldMatrix()[3]), c.worldPosition));
    EXPECT_TRUE(Near(parent.GetTransform().TransformPoint(c.child.position), c.worldPosition));
    // The way back exists for each row, because no parent scale in the table has a zero component.
    EXPECT_TRUE(Near(parent.GetTransform().InverseTransformPoint(c.worldPosition), c.child.position));
    // A product per axis is enough here: the one parent with an uneven scale has a child that is
    // not turned.
    EXPECT_TRUE(Near(t.LossyScale(), c.parent.scale * c.child.scale));
}

// Runs the same table backwards: the world values go in and the local ones must come out. The
// child keeps its default scale, which is also the scale of each child in the table.
TEST_P(SceneTransformWorld, SettingWorldValuesSolvesTheLocalOnes)
{
    const WorldCase& c = GetParam();
    SceneObject& parent = scene.CreateObject("Parent");
    Place(parent, c.parent);
    SceneObject& child = scene.CreateObject("Child", &parent);
    Transform& t = child.GetTransform();
    t.SetPosition(c.worldPosition);
    t.SetRotation(c.worldRotation);
    EXPECT_TRUE(Near(t.LocalPosition(), c.child.position));
    EXPECT_TRUE(SameRotation(t.LocalRotation(), c.child.rotation));
    // And elsewhere: what is set is read back.
    t.SetPosition({7.0f, -3.0f, 2.0f});
    // Turning the child about its own origin must not move it, so the position set just before is
    // still expected below.
    t.SetRotation(Yawed(33.0f));
    EXPECT_TRUE(Near(t.Position(), {7.0f, -3.0f, 2.0f}));
    EXPECT_TRUE(SameRotation(t.Rotation(), Yawed(33.0f)));
}

INSTANTIATE_TEST_SUITE_P(Parents, SceneTransformWorld, ::testing::ValuesIn(kWorldCases), CaseName<WorldCase>);

using SceneTransform = SceneKit;

// Two levels of parents, worked from the top. P's (0, 0, 2) is turned by G to (2, 0, 0) and raised
// to (2, 1, 0). C's (1, 0, 0) is doubled by P and turned by G to (0, 0, -2), which gives (2, 1,
// -2). The yaws add up: 90 + 0 + 90 = 180.
TEST_F(SceneTransform, ChainsThroughGrandparents)
{
    SceneObject& grand = scene.CreateObject("G");
    Place(grand, {{0, 1, 0}, Yawed(90)});
    SceneObject& parent = scene.CreateObject("P", &grand);
    Place(parent, {{0, 0, 2}, Yawed(0), glm::vec3(2)});
    SceneObject& child = scene.CreateObject("C", &parent);
    Place(child, {{1, 0, 0}, Yawed(90)});
    EXPECT_TRUE(Near(parent.GetTransform().Position(), {2, 1, 0}));
    EXPECT_TRUE(Near(child.GetTransform().Position(), {2, 1, -2}));
    EXPECT_TRUE(SameRotation(child.GetTransform().Rotation(), Yawed(180)));
    EXPECT_TRUE(Near(child.GetTransform().LossyScale(), glm::vec3(2)));
}

// A move from one parent to another. When a flag is false that end is the scene root, and the
// placement beside it plays no part in the result.
struct ReparentCase {
    const char* name;
    bool fromParent;
    Placement from;
    bool toParent;
    Placement to;

    friend void PrintTo(const ReparentCase& c, std::ostream* os) { *os << c.name; }
};

// The scales are even on all axes. An uneven scale under a turned parent would shear the object,
// and no local position, rotation and scale could then reproduce its world placement exactly.
const ReparentCase kReparentCases[] = {
    {"RootToRotatedScaled", false, {}, true, {{4, 0, -2}, Yawed(90), glm::vec3(2)}},
    {"ParentToParent", true, {{1, 2, 3}, Yawed(30), glm::vec3(0.5f)}, true, {{-4, 0, 0}, Yawed(200), glm::vec3(3)}},
    {"ParentToRoot", true, {{0, 0, 5}, Yawed(270), glm::vec3(4)}, false, {}},
    {"PitchedToYawed", true, {{0, 3, 0}, kPitchDown, glm::vec3(1)}, true, {{1, 0, 0}, Yawed(45), glm::vec3(2)}},
};

class SceneReparent : public SceneKit, public ::testing::WithParamInterface<ReparentCase> {};

// In RootToRotatedScaled the world position (1, -1, 2) lies (-3, -1, 4) from the new parent.
// Undoing the yaw of 90 gives (-4, -1, -3), and halving gives a local position of (-2, -0.5,
// -1.5). The local scale drops from 1.5 to 0.75.
TEST_P(SceneReparent, KeepsTheWorldPlacement)
{
    const ReparentCase& c = GetParam();
    SceneObject& from = scene.CreateObject("From");
    Place(from, c.from);
    SceneObject& to = scene.CreateObject("To");
    Place(to, c.to);
    SceneObject& o = scene.CreateObject("O", c.fromParent ? &from : nullptr);
    Place(o, {{1, -1, 2}, Yawed(10), glm::vec3(1.5f)});
    const Transform& t = o.GetTransform();
    // Copies taken before the move. The reference t follows the object, so reading it later gives
    // the values after the move.
    const glm::vec3 position = t.Position();
    const glm::quat rotation = t.Rotation();
    const glm::vec3 scale = t.LossyScale();

    o.SetParent(c.toParent ? &to : nullptr);
    EXPECT_EQ(o.Parent(), c.toParent ? &to : nullptr);
    EXPECT_TRUE(Near(t.Position(), position));
    EXPECT_TRUE(SameRotation(t.Rotation(), rotation));
    EXPECT_TRUE(Near(t.LossyScale(), scale));
}

// The counterpart with the second argument false: the local numbers stay as they were and the
// world placement changes with the parent. Position and scale are compared exactly because nothing
// should be recomputed.
TEST_P(SceneReparent, WithoutKeepingTheWorldKeepsTheLocalValues)
{
    const ReparentCase& c = GetParam();
    SceneObject& from = scene.CreateObject("From");
    Place(from, c.from);
    SceneObject& to = scene.CreateObject("To");
    Place(to, c.to);
    SceneObject& o = scene.CreateObject("O", c.fromParent ? &from : nullptr);
    Place(o, {{1, -1, 2}, Yawed(10), glm::vec3(1.5f)});
    o.SetParent(c.toParent ? &to : nullptr, false);
    EXPECT_EQ(o.GetTransform().LocalPosition(), glm::vec3(1, -1, 2));
    EXPECT_TRUE(SameRotation(o.GetTransform().LocalRotation(), Yawed(10)));
    EXPECT_EQ(o.GetTransform().LocalScale(), glm::vec3(1.5f));
}

INSTANTIATE_TEST_SUITE_P(Moves, SceneReparent, ::testing::ValuesIn(kReparentCases), CaseName<ReparentCase>);

// The move must solve the local position before it activates the object. O stands at world x 5 and
// On at 100, so the local x becomes -95. Activation with the old local value would see 105
// instead.
TEST_F(SceneTransform, ActivationByReparentingSeesTheKeptPlacement)
{
    SceneObject& off = scene.CreateObject("Off");
    off.SetActive(false);
    SceneObject& o = scene.CreateObject("O", &off);
    o.GetTransform().SetLocalPosition({5.0f, 0.0f, 0.0f});
    Probe& p = AddProbe(o, "o");
    SceneObject& on = scene.CreateObject("On");
    on.GetTransform().SetLocalPosition({100.0f, 0.0f, 0.0f});
    o.SetParent(&on);
    // Stops the test on a mismatch, since the recorded position means nothing if the activation
    // did not happen.
    ASSERT_EQ(Take(), (Lines{"o:created", "o:activated"}));
    EXPECT_TRUE(Near(p.activatedAt, {5.0f, 0.0f, 0.0f}));
}

// Children are listed in the order they were attached, not created: C is moved first and so comes
// before B. An object given a parent leaves the roots, and one sent back to the root follows those
// already there.
TEST_F(SceneTransform, ReparentingKeepsChildrenOrderAndRoots)
{
    SceneObject& a = scene.CreateObject("A");
    SceneObject& b = scene.CreateObject("B");
    SceneObject& c = scene.CreateObject("C");
    c.SetParent(&a);
    b.SetParent(&a);
    EXPECT_EQ(a.Child(0), &c);
    EXPECT_EQ(a.Child(1), &b);
    EXPECT_EQ(scene.Roots(), (std::vector<ObjectId>{a.Id()}));
    c.SetParent(nullptr);
    EXPECT_EQ(a.ChildCount(), 1u);
    EXPECT_EQ(scene.Roots(), (std::vector<ObjectId>{a.Id(), c.Id()}));
    EXPECT_EQ(scene.FindPath("/A/B"), &b);
    EXPECT_EQ(b.Path(), "/A/B");
}

// Moves one object across the border between the scene and a detached tree. Tag lookup, activity
// and events must all follow the tree it currently hangs in.
TEST_F(SceneTransform, MovingBetweenTheSceneAndATemplate)
{
    SceneObject& stored = scene.CreateDetached("Stored");
    SceneObject& part = scene.CreateDetached("Part", &stored);
    part.SetTag("Gem");
    AddProbe(part, "part");
    SceneObject& live = scene.CreateObject("Live");
    // Out of the template into the scene: it joins and gets its events.
    part.SetParent(&live);
    EXPECT_TRUE(part.IsAttached());
    EXPECT_TRUE(part.ActiveInScene());
    EXPECT_EQ(scene.FindWithTag("Gem"), &part);
    EXPECT_EQ(Take(), (Lines{"part:created", "part:activated"}));
    // Back into the template: it leaves the scene.
    part.SetParent(&stored);
    EXPECT_FALSE(part.IsAttached());
    EXPECT_FALSE(part.ActiveInScene());
    EXPECT_EQ(scene.FindWithTag("Gem"), nullptr);
    // Taking the lines also empties the list, so this holds just what the move back caused: a
    // deactivation and no second creation.
    EXPECT_EQ(Take(), (Lines{"part:deactivated"}));
    // A detached object taken to the root stays outside the scene.
    part.SetParent(nullptr);
    EXPECT_FALSE(part.IsAttached());
    // Having no parent is not the same as being a root: the detached part is missing here until it
    // is attached explicitly.
    EXPECT_EQ(scene.Roots(), (std::vector<ObjectId>{live.Id()}));
    scene.Attach(part);
    EXPECT_TRUE(part.ActiveInScene());
}

// A quaternion of length zero cannot be normalised, as that would divide by zero, so the identity
// takes its place. One of length 2 is scaled down to length 1 and ends as the same identity.
TEST_F(SceneTransform, AZeroRotationIsNoRotation)
{
    SceneObject& o = scene.CreateObject("O");
    o.GetTransform().SetLocalRotation(glm::quat(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(o.GetTransform().LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    o.GetTransform().SetLocalRotation(glm::quat(2.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(o.GetTransform().LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

// With +x right, +y up and +z forward, a yaw of 90 brings forward to +x and right to -z. Up stays
// put for any yaw. The object has no parent, so its world rotation is the one set here.
TEST_F(SceneTransform, FollowsTheAxisConvention)
{
    struct Case {
        float yaw;
        glm::vec3 forward;
        glm::vec3 right;
    };
    const Case cases[] = {
        {0.0f, {0, 0, 1}, {1, 0, 0}},
        {90.0f, {1, 0, 0}, {0, 0, -1}},
        {180.0f, {0, 0, -1}, {-1, 0, 0}},
        {270.0f, {-1, 0, 0}, {0, 0, 1}},
    };
    SceneObject& o = scene.CreateObject("O");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        o.GetTransform().SetRotation(Yawed(c.yaw));
        EXPECT_TRUE(Near(o.GetTransform().Forward(), c.forward));
        EXPECT_TRUE(Near(o.GetTransform().Right(), c.right));
        EXPECT_TRUE(Near(o.GetTransform().Up(), {0, 1, 0}));
    }
}

} // namespace
} // namespace engine::scenetest
