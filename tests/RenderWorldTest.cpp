/*
 * Checks how a scene becomes lists of things to draw, without a graphics context. Animator states
 * pick a motion and a pose, a camera view is found or made, and BuildWorld gathers the shapes into
 * a WorldFrame: opaque and see-through instances by mesh kind, blob shadows, particles, and counts
 * of what was culled or simplified. Scene time moves only when a test runs frames, so poses repeat
 * exactly. The later tests compare whole frames bit for bit: between thread counts, between
 * figures alone and in a crowd, and between a WorldFrame used again and a new one. A used one
 * keeps data from earlier gathers, so the order of changes and gathers matters there.
 */
#include "platform/animation/Animator.h"
#include "platform/effects/Camera.h"
#include "platform/effects/Effects.h"
#include "platform/render/Meshes.h"
#include "platform/render/Poses.h"
#include "platform/render/View.h"
#include "platform/render/WorldBatch.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace {

using engine::render::Limb;
using engine::render::Motion;

// ---- poses --------------------------------------------------------------------------

TEST(RenderPose, StateNamesPickTheirMotion)
{
    struct Case {
        const char* state;
        bool boss;
        Motion motion;
    };
    // The order of precedence shows in the mixed names: "DeathRun" falls and "ShootRun" lunges, so
    // running gives way to both. The flag alone makes a boss run: the state "BossRun" without it
    // is an ordinary run.
    const Case cases[] = {
        {"Run", false, Motion::Run},        {"run_fast", false, Motion::Run},   {"Walk", false, Motion::Run},
        {"Run", true, Motion::BossRun},     {"BossRun", false, Motion::Run},    {"Attack", false, Motion::Lunge},
        {"Strike 2", false, Motion::Lunge}, {"Death", false, Motion::Fall},     {"Die", true, Motion::Fall},
        {"Idle", false, Motion::Idle},      {"Hover", false, Motion::Hover},    {"Entry", false, Motion::None},
        {"", false, Motion::None},          {"DeathRun", false, Motion::Fall},  {"ShootRun", false, Motion::Lunge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::render::MotionFor(c.state, c.boss), c.motion) << c.state << (c.boss ? " (boss)" : "");
    }
    EXPECT_TRUE(engine::render::LooksLikeBoss("Boss2"));
    // The word is found in any case and anywhere in the name.
    EXPECT_TRUE(engine::render::LooksLikeBoss("bigBOSS"));
    EXPECT_FALSE(engine::render::LooksLikeBoss("Enemy"));
}

TEST(RenderPose, LimbsComeFromObjectNames)
{
    EXPECT_EQ(engine::render::LimbFor("LegL"), Limb::Leg);
    EXPECT_EQ(engine::render::LimbFor("right_foot"), Limb::Leg);
    EXPECT_EQ(engine::render::LimbFor("ArmR"), Limb::Arm);
    EXPECT_EQ(engine::render::LimbFor("Hand"), Limb::Arm);
    // A name that matches neither a leg nor an arm counts as the body, so it gets no swing of its
    // own.
    EXPECT_EQ(engine::render::LimbFor("Body"), Limb::Body);
}

TEST(RenderPose, CyclesRepeatEveryStateLength)
{
    for (Motion m : {Motion::Run, Motion::BossRun, Motion::Hover, Motion::Idle}) {
        // The second argument counts state lengths and not seconds, so 0.3 and 2.3 are the same
        // point two cycles apart.
        const auto a = engine::render::PoseFor(m, 0.3f);
        const auto b = engine::render::PoseFor(m, 2.3f);
        EXPECT_NEAR(a.offset.y, b.offset.y, 1e-4f);
        EXPECT_NEAR(a.swing, b.swing, 1e-4f);
        EXPECT_NEAR(a.stretch, b.stretch, 1e-4f);
        // ... and move within the cycle.
        const auto start = engine::render::PoseFor(m, 0.0f);
        const auto quarter = engine::render::PoseFor(m, 0.25f);
        // The changes of four pose values are added up, because the motions do not all move the
        // same ones. A pose that stood still would pass the repeat check above and fail here.
        const float change = std::abs(quarter.offset.y - start.offset.y) + std::abs(quarter.swing - start.swing) +
                             std::abs(quarter.stretch - start.stretch) + std::abs(quarter.roll - start.roll);
        EXPECT_GT(change, 0.02f) << static_cast<int>(m);
    }
}

TEST(RenderPose, LungeAndFallPlayOnceAndHold)
{
    EXPECT_NEAR(engine::render::PoseFor(Motion::Lunge, 0.0f).offset.z, 0.0f, 1e-5f);
    // The lunge goes forward and comes back within one state length: zero at 0, more than 0.3
    // ahead halfway, and zero again at 1 and after it.
    EXPECT_GT(engine::render::PoseFor(Motion::Lunge, 0.5f).offset.z, 0.3f);
    EXPECT_NEAR(engine::render::PoseFor(Motion::Lunge, 1.0f).offset.z, 0.0f, 1e-5f);
    EXPECT_NEAR(engine::render::PoseFor(Motion::Lunge, 1.5f).offset.z, 0.0f, 1e-5f);

    EXPECT_NEAR(engine::render::PoseFor(Motion::Fall, 0.0f).pitch, 0.0f, 1e-5f);
    const float flat = glm::half_pi<float>();
    EXPECT_NEAR(engine::render::PoseFor(Motion::Fall, 1.0f).pitch, flat, 1e-4f);
    // A time past the end is held at the last pose, so a body stays down at a pitch of 90 degrees.
    EXPECT_NEAR(engine::render::PoseFor(Motion::Fall, 4.0f).pitch, flat, 1e-4f);
    const auto none = engine::render::PoseFor(Motion::None, 0.7f);
    EXPECT_EQ(none.offset, glm::vec3(0.0f));
    EXPECT_EQ(none.pitch, 0.0f);
    // No motion means a pose that changes nothing; for the stretch, a factor, that is 1 and not 0.
    EXPECT_EQ(none.stretch, 1.0f);
}

// ---- a scene to look at ----------------------------------------------------------------

struct WorldFixture : testing::Test {
    // Declared before the scene, which is built from it and must be destroyed first.
    engine::Registry registry;
    engine::Scene scene{registry};

    engine::SceneObject& Object(const std::string& name, glm::vec3 position, engine::SceneObject* parent = nullptr)
    {
        engine::SceneObject& o = scene.CreateObject(name, parent);
        // The position is set after the parent and is a world position even for a child. Tests
        // therefore add the figure's own position to that of its parts.
        o.GetTransform().SetPosition(position);
        return o;
    }
    engine::ShapeRenderer& Shape(engine::SceneObject& o, const char* mesh, glm::vec4 colour = glm::vec4(1.0f))
    {
        auto& r = o.AddComponent<engine::ShapeRenderer>();
        r.mesh = mesh;
        r.colour = colour;
        return r;
    }
    /// A camera 16 up and 9.2 behind the origin, looking down at it.
    engine::SceneObject& Camera()
    {
        engine::SceneObject& c = Object("Camera", {0.0f, 16.0f, -9.2f});
        c.SetTag("MainCamera");
        // A pitch of 60 degrees turns the view from +z down to (0, -0.87, 0.5). From a height of
        // 16 it meets the ground about 18.5 units on, at z = -9.2 + 9.24, almost exactly at the
        // origin.
        c.GetTransform().SetRotation(glm::angleAxis(glm::radians(60.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        return c;
    }
    // Looks the camera up anew on each call, for a portrait picture of 9 by 16.
    engine::render::CameraView View() { return engine::render::FindCameraView(scene, 9.0f / 16.0f); }
    engine::render::WorldFrame Build()
    {
        // The frame is new on each call and holds nothing from earlier gathers. The tests of kept
        // data use it as their reference.
        engine::render::WorldFrame frame;
        engine::render::BuildWorld(scene, View(), frame);
        return frame;
    }
    void Seconds(float seconds)
    {
        // Time runs in whole steps of a sixtieth, rounded to the nearest: 0.25 s gives 15 frames
        // and 0.05 s gives 3.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) {
            scene.Frame(1.0f / 60.0f);
        }
    }
    static glm::vec3 Project(const engine::render::CameraView& v, glm::vec3 p)
    {
        // The division by w is only meaningful for points in front of the camera. Behind it w is
        // negative, which is why the test for that case reads w itself.
        const glm::vec4 clip = v.viewProjection * glm::vec4(p, 1.0f);
        return glm::vec3(clip) / clip.w;
    }
};

using RenderView = WorldFixture;

TEST_F(RenderView, LooksThroughTheMainCamera)
{
    Camera();
    const auto v = View();
    const glm::vec3 centre = Project(v, glm::vec3(0.0f));
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    // The tolerance is wider than for x because the view's axis meets the ground about 0.04 beyond
    // the origin.
    EXPECT_NEAR(centre.y, 0.0f, 2e-2f);
    // +x is to the right of the screen and +z (ahead) towards its top.
    EXPECT_GT(Project(v, glm::vec3(2.0f, 0.0f, 0.0f)).x, 0.1f);
    EXPECT_GT(Project(v, glm::vec3(0.0f, 0.0f, 2.0f)).y, 0.1f);
    // Behind the camera is not in front of it.
    EXPECT_LT((v.viewProjection * glm::vec4(0.0f, 16.0f, -30.0f, 1.0f)).w, 0.0f);
}

TEST_F(RenderView, TheCameraComponentSetsTheLens)
{
    engine::SceneObject& c = Camera();
    auto& lens = c.AddComponent<engine::Camera>();
    lens.fieldOfView = 60.0f;
    lens.background = glm::vec4(0.1f, 0.2f, 0.3f, 1.0f);
    const float wide = Project(View(), glm::vec3(3.0f, 0.0f, 0.0f)).x;
    lens.fieldOfView = 30.0f;
    const float narrow = Project(View(), glm::vec3(3.0f, 0.0f, 0.0f)).x;
    // Halving the angle from 60 to 30 degrees enlarges the picture by tan 30° / tan 15°, about
    // 2.15, so 1.8 leaves room.
    EXPECT_GT(narrow, wide * 1.8f);
    EXPECT_EQ(View().background, glm::vec3(0.1f, 0.2f, 0.3f));
}

TEST_F(RenderView, WithoutACameraItLooksDownAtThePlayer)
{
    // No camera exists in this scene, so the view has to be placed from the player's position.
    Object("Player", {10.0f, 0.0f, 5.0f}).SetTag("Player");
    const auto v = View();
    const glm::vec3 p = Project(v, glm::vec3(10.0f, 0.0f, 5.0f));
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    EXPECT_GT(v.position.y, 5.0f);
}

TEST_F(RenderView, FacesTowardsTheCameraComeOutClockwise)
{
    // The renderer culls with glFrontFace(GL_CW): this is why.
    Camera();
    const auto v = View();
    const engine::render::MeshData box = engine::render::BuildMesh(engine::MeshKind::Box);
    int towards = 0;
    for (size_t i = 0; i < box.indices.size(); i += 3) {
        const auto& a = box.vertices[box.indices[i]];
        // Skips triangles turned away from the camera and those seen nearly edge-on, whose
        // projected area is too small for its sign to be relied on.
        if (glm::dot(a.normal, v.position - a.position) <= 0.0f || glm::dot(a.normal, v.forward) > -0.1f) {
            continue; // not facing the camera
        }
        const glm::vec3 p0 = Project(v, a.position);
        const glm::vec3 p1 = Project(v, box.vertices[box.indices[i + 1]].position);
        const glm::vec3 p2 = Project(v, box.vertices[box.indices[i + 2]].position);
        // Twice the signed area of the projected triangle. With y up it is negative when the
        // corners run clockwise.
        const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
        EXPECT_LT(area, 0.0f) << "triangle " << i / 3;
        ++towards;
    }
    // Two triangles make one side of the box. Without this the test would pass even if the loop
    // had skipped everything.
    EXPECT_GE(towards, 2);
}

using RenderWorld = WorldFixture;

TEST_F(RenderWorld, DrawCallsDoNotGrowWithTheCrowd)
{
    Camera();
    auto crowd = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Places repeat on a grid of 10 by 10, so the larger crowd stands in the same patch of
            // ground and all of it stays in view.
            engine::SceneObject& e = Object("Enemy", {static_cast<float>(i % 10) - 5.0f, 0.0f, static_cast<float>(i / 10 % 10) - 5.0f});
            Shape(e, "capsule");
            Shape(Object("Head", {0.0f, 1.5f, 0.0f}, &e), "sphere");
            Shape(Object("Gun", {0.3f, 1.0f, 0.0f}, &e), "box");
        }
    };
    crowd(10);
    const auto few = Build();
    // These join the 10 already in the scene, which makes 500 figures with three shapes each.
    crowd(490);
    const auto many = Build();
    EXPECT_EQ(few.DrawCalls(), many.DrawCalls());
    EXPECT_EQ(many.opaque[static_cast<int>(engine::MeshKind::Capsule)].size(), 500u);
    EXPECT_EQ(many.opaque[static_cast<int>(engine::MeshKind::Sphere)].size(), 500u);
    EXPECT_EQ(many.opaque[static_cast<int>(engine::MeshKind::Box)].size(), 500u);
    EXPECT_EQ(many.ShapeCount(), 1500u);
    // Three mesh lists and the shadows.
    EXPECT_EQ(many.DrawCalls(), 4);
}

TEST_F(RenderWorld, LeavesOutWhatIsHiddenAndSortsWhatIsSeeThrough)
{
    Camera();
    Shape(Object("Shown", {0.0f, 0.5f, 0.0f}), "box");
    engine::SceneObject& off = Object("Off", {1.0f, 0.5f, 0.0f});
    Shape(off, "box");
    // Three ways of being hidden follow, each of which must keep a shape out of the lists: an
    // inactive object, a disabled component and an opacity of zero.
    off.SetActive(false);
    Shape(Object("Disabled", {2.0f, 0.5f, 0.0f}), "box").SetEnabled(false);
    Shape(Object("Invisible", {3.0f, 0.5f, 0.0f}), "box", glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
    Shape(Object("NearGlass", {0.0f, 0.5f, -3.0f}), "sphere", glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
    Shape(Object("FarGlass", {0.0f, 0.5f, 3.0f}), "sphere", glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));

    const auto frame = Build();
    EXPECT_EQ(frame.opaque[static_cast<int>(engine::MeshKind::Box)].size(), 1u);
    // An opacity between 0 and 1 puts a shape in the transparent lists, which are ordered from far
    // to near so that nearer glass blends over what lies behind it.
    const auto& glass = frame.transparent[static_cast<int>(engine::MeshKind::Sphere)];
    ASSERT_EQ(glass.size(), 2u);
    EXPECT_EQ(glass[0].colour, glm::vec4(1.0f, 0.0f, 0.0f, 0.5f)) << "the far one first";
    // The fourth component of the size is not a dimension: it grows with the distance from the
    // camera.
    EXPECT_GT(glass[0].size.w, glass[1].size.w);
}

TEST_F(RenderWorld, PlacesTheShapeByItsOffsetAndSize)
{
    Camera();
    engine::SceneObject& o = Object("Crate", {2.0f, 0.0f, 3.0f});
    o.GetTransform().SetRotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f)));
    auto& r = Shape(o, "box");
    // Turned by the yaw, (0, 0.5, 1) becomes (1, 0.5, 0). Added to the object's (2, 0, 3) this
    // gives the expected (3, 0.5, 3).
    r.offset = glm::vec3(0.0f, 0.5f, 1.0f);
    r.size = glm::vec3(0.5f, 1.0f, 2.0f);
    const auto frame = Build();
    const auto& box = frame.opaque[static_cast<int>(engine::MeshKind::Box)];
    ASSERT_EQ(box.size(), 1u);
    // The offset turns with the object: a yaw of 90° takes +z to +x.
    const glm::vec3 at(box[0].model[3]);
    EXPECT_NEAR(at.x, 3.0f, 1e-4f);
    EXPECT_NEAR(at.y, 0.5f, 1e-4f);
    EXPECT_NEAR(at.z, 3.0f, 1e-4f);
    // The size is passed on in the shape's own axes; the yaw does not swap its x and z.
    EXPECT_EQ(glm::vec3(box[0].size), glm::vec3(0.5f, 1.0f, 2.0f));
}

TEST_F(RenderWorld, OneBlobShadowPerModel)
{
    Camera();
    engine::SceneObject& soldier = Object("Soldier", {0.0f, 0.0f, 0.0f});
    // The animator makes this object a model, so its three parts share a single shadow. The crates
    // have none above them and get one each.
    soldier.AddComponent<engine::Animator>().states = {"Idle"};
    Shape(Object("Body", {0.0f, 0.9f, 0.0f}, &soldier), "capsule");
    Shape(Object("Head", {0.0f, 1.5f, 0.0f}, &soldier), "sphere");
    Shape(Object("LegL", {-0.1f, 0.3f, 0.0f}, &soldier), "box");
    Shape(Object("CrateA", {3.0f, 0.5f, 0.0f}), "box");
    Shape(Object("CrateB", {-3.0f, 0.5f, 0.0f}), "box");
    Shape(Object("Ground", {0.0f, 0.0f, 0.0f}), "plane");
    Shape(Object("Buried", {0.0f, -1.0f, 4.0f}), "box");
    Shape(Object("NoShadow", {0.0f, 0.5f, 3.0f}), "box").castShadow = false;
    // One for the soldier and one for each of the two crates. The ground plane, the buried box and
    // the shape with castShadow off add none.
    EXPECT_EQ(Build().shadows.size(), 3u);
}

TEST_F(RenderWorld, ShadowsFadeAsTheyRise)
{
    Camera();
    engine::SceneObject& crate = Object("Crate", {0.0f, 0.5f, 0.0f});
    Shape(crate, "box");
    // heightAlpha.y is the opacity of the shadow. Using at() makes a missing shadow fail the test
    // instead of reading past the list.
    const float low = Build().shadows.at(0).heightAlpha.y;
    crate.GetTransform().SetPosition({0.0f, 3.0f, 0.0f});
    const float high = Build().shadows.at(0).heightAlpha.y;
    EXPECT_GT(low, high);
    EXPECT_GT(high, 0.0f);
    crate.GetTransform().SetPosition({0.0f, 8.0f, 0.0f});
    // From some height between 3 and 8 the shadow is left out altogether, and not drawn with an
    // opacity of zero.
    EXPECT_TRUE(Build().shadows.empty());
}

TEST_F(RenderWorld, TheAnimatorsStateMovesItsModel)
{
    Camera();
    engine::SceneObject& enemy = Object("Enemy", {0.0f, 0.0f, 0.0f});
    auto& animator = enemy.AddComponent<engine::Animator>();
    // Each entry is a state's name and its length in seconds. The first one plays from the start
    // without a call to Play.
    animator.states = {"Run 1", "Death 0.5"};
    Shape(Object("Body", {0.0f, 0.9f, 0.0f}, &enemy), "capsule");
    Shape(Object("LegL", {-0.15f, 0.3f, 0.0f}, &enemy), "box");
    Shape(Object("LegR", {0.15f, 0.3f, 0.0f}, &enemy), "box");
    Shape(Object("LeftBoot", {-0.15f, 0.05f, 0.0f}, &enemy), "sphere").size = glm::vec3(0.2f, 0.1f, 0.3f);

    // A quarter of the run cycle: the legs swing opposite ways, and the
    // boot goes with its leg, about the hips.
    Seconds(0.25f);
    auto frame = Build();
    const auto& legs = frame.opaque[static_cast<int>(engine::MeshKind::Box)];
    ASSERT_EQ(legs.size(), 2u);
    // The second column of the model matrix is the leg's own up axis, and the z of its direction
    // tells how far it tips forwards. LegL was made first and is expected first in the list, which
    // the comparison with the left boot relies on.
    const float left = glm::normalize(glm::vec3(legs[0].model[1])).z;
    const float right = glm::normalize(glm::vec3(legs[1].model[1])).z;
    EXPECT_GT(std::abs(left), 0.3f);
    EXPECT_LT(left * right, 0.0f);
    const auto& boots = frame.opaque[static_cast<int>(engine::MeshKind::Sphere)];
    ASSERT_EQ(boots.size(), 1u);
    const float bootZ = glm::vec3(boots[0].model[3]).z;
    EXPECT_GT(std::abs(bootZ), 0.2f);
    // The leg turns about the hips above it, so when its top tips towards +z its lower end, and
    // the boot with it, goes towards -z.
    EXPECT_LT(bootZ * left, 0.0f) << "the foot swings back as the leg's top tips forwards";

    // Dead: the body lies along the model's forward.
    animator.Play("Death");
    // The death state lasts 0.5 s, so after 0.6 s it has ended and the body must be holding the
    // final pose.
    Seconds(0.6f);
    frame = Build();
    const auto& body = frame.opaque[static_cast<int>(engine::MeshKind::Capsule)];
    ASSERT_EQ(body.size(), 1u);
    const glm::vec3 up = glm::normalize(glm::vec3(body[0].model[1]));
    EXPECT_GT(up.z, 0.95f);
    // Tipping the up axis alone would leave the body floating at 0.9; its centre has to come down
    // as well.
    EXPECT_LT(glm::vec3(body[0].model[3]).y, 0.5f);
}

TEST_F(RenderWorld, LeavesOutWhatTheCameraCannotSee)
{
    Camera();
    Shape(Object("Seen", {0.0f, 0.5f, 0.0f}), "box");
    Shape(Object("Behind", {0.0f, 16.0f, -40.0f}), "box");
    const auto frame = Build();
    EXPECT_EQ(frame.opaque[static_cast<int>(engine::MeshKind::Box)].size(), 1u);
    // The count shows that the box was left out because of the view and not lost for another
    // reason.
    EXPECT_EQ(frame.culled, 1u);
}

TEST_F(RenderWorld, ParticlesBurstOutAndEnd)
{
    Camera();
    engine::SceneObject& o = Object("Puff", {1.0f, 1.0f, 1.0f});
    auto& effect = o.AddComponent<engine::ParticleEffect>();
    effect.count = 12;
    effect.duration = 1.0f;
    effect.spread = 3.0f;
    // Returns the number of particles and their mean distance from the effect's origin at (1, 1,
    // 1). Dividing by at least 1 keeps the mean defined once the burst is over.
    auto spread = [&] {
        const auto frame = Build();
        float sum = 0.0f;
        for (const auto& p : frame.particles) {
            sum += glm::length(glm::vec3(p.positionSize) - glm::vec3(1.0f));
        }
        return std::make_pair(frame.particles.size(), sum / std::max<size_t>(frame.particles.size(), 1));
    };
    Seconds(0.1f);
    const auto early = spread();
    Seconds(0.3f);
    const auto later = spread();
    EXPECT_EQ(early.first, 12u);
    EXPECT_EQ(later.first, 12u);
    EXPECT_GT(later.second, early.second * 2.0f);
    // That makes 1.2 s in all, past the duration of 1 s, so nothing may be left.
    Seconds(0.8f);
    EXPECT_EQ(spread().first, 0u);
    // The same burst looks the same every time.
    effect.Play();
    // The same 0.1 s as in the first measurement, so an equal mean distance shows that the
    // restarted burst follows the same paths.
    Seconds(0.1f);
    EXPECT_NEAR(spread().second, early.second, 1e-4f);
}

} // namespace

// ---- figures: culling, level of detail, shared poses -----------------------------------------

namespace figures {

// The expected counts for one place of the figure. shown and culled add up to its three boxes,
// while the shadow is counted separately.
struct FigureCase {
    const char* name;
    glm::vec3 at;
    size_t shown;
    size_t culled;
    size_t shadows;
};

class RenderFigureCulling : public WorldFixture, public testing::WithParamInterface<FigureCase> {};

// Three small boxes 2 apart across a posed figure: where the figure stands
// decides which of them are drawn. Seen from the fixture's camera the view's
// edge at the origin's depth is about 4.8 to the side.
TEST_P(RenderFigureCulling, OnlyWhatTheViewCanShowIsDrawn)
{
    Camera();
    engine::SceneObject& figure = Object("Figure", GetParam().at);
    // The animator makes the three boxes one figure, so at most one shadow is expected for all of
    // them.
    figure.AddComponent<engine::Animator>().states = {"Idle"};
    for (float x : {-2.0f, 0.0f, 2.0f}) {
        Shape(Object("Part", GetParam().at + glm::vec3(x, 0.3f, 0.0f), &figure), "box").size = glm::vec3(0.3f);
    }
    const auto frame = Build();
    EXPECT_EQ(frame.opaque[static_cast<int>(engine::MeshKind::Box)].size(), GetParam().shown);
    EXPECT_EQ(frame.culled, GetParam().culled);
    EXPECT_EQ(frame.shadows.size(), GetParam().shadows);
}

// On the edge, the boxes stand at x 2.5, 4.5 and 6.5. With the view ending near 4.8, the last is
// culled and the first two are drawn. The final case needs the shadow to be tested against the
// view by itself, since all three boxes are culled.
INSTANTIATE_TEST_SUITE_P(
    Figures, RenderFigureCulling,
    testing::Values(FigureCase{"InView", {0.0f, 0.0f, 0.0f}, 3, 0, 1},
                    // The right-hand box lies past the edge; the others still show.
                    FigureCase{"OnTheEdge", {4.5f, 0.0f, 0.0f}, 2, 1, 1},
                    FigureCase{"FarToTheSide", {30.0f, 0.0f, 0.0f}, 0, 3, 0},
                    FigureCase{"BehindTheCamera", {0.0f, 0.0f, -40.0f}, 0, 3, 0},
                    // Above the top of the view, while its shadow falls inside it.
                    FigureCase{"AboveTheViewOverItsShadow", {0.0f, 5.0f, 10.0f}, 0, 3, 1}),
    [](const testing::TestParamInfo<FigureCase>& c) { return std::string(c.param.name); });

TEST(RenderDetail, TheShareOfThePictureChoosesTheLevel)
{
    struct Case {
        float share;
        engine::render::Detail detail;
    };
    using engine::render::Detail;
    // Both thresholds belong to the finer level: a share exactly at the limit keeps its detail,
    // and one just below it drops a level.
    const Case cases[] = {
        {1.0f, Detail::Full},
        {engine::render::kFullDetailShare, Detail::Full},
        {engine::render::kFullDetailShare * 0.99f, Detail::Reduced},
        {engine::render::kMinimalDetailShare, Detail::Reduced},
        {engine::render::kMinimalDetailShare * 0.99f, Detail::Minimal},
        {0.0f, Detail::Minimal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::render::DetailFor(c.share), c.detail) << c.share;
    }
}

TEST(RenderDetail, AShareIsTheDiameterOverThePicturesHeightAtThatDistance)
{
    // A view from the origin along +z with an opening of 60 degrees, so that the distance is
    // simply z.
    const auto view = engine::render::MakeView(glm::vec3(0.0f), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 60.0f, 0.1f,
                                               1000.0f, 1.0f);
    // At distance d the picture is 2 d tan 30° high.
    for (float d : {5.0f, 50.0f, 400.0f}) {
        // The sphere has a radius of 1 and a diameter of 2, so the share is 2 / (2 d tan 30°). At
        // a distance of 5 that is about 0.35.
        EXPECT_NEAR(engine::render::ScreenShare(view, {0.0f, 0.0f, d}, 1.0f), 1.0f / (d * std::tan(glm::radians(30.0f))),
                    1e-4f)
            << d;
    }
    // Here the distance is less than the radius. The share must still be at least 1, so that a
    // figure around the camera keeps full detail.
    EXPECT_GE(engine::render::ScreenShare(view, {0.0f, 0.0f, 0.5f}, 1.0f), 1.0f) << "the camera inside the sphere";
}

// shapes and simplified add up to the figure's five parts: a part left out for its small size is
// counted as simplified and not as culled.
struct DetailCase {
    const char* name;
    float distance;
    size_t shapes;
    size_t simplified;
    bool legsSwing;
};

class RenderFigureDetail : public WorldFixture, public testing::WithParamInterface<DetailCase> {};

// A running figure seen straight on from further and further away.
TEST_P(RenderFigureDetail, DistantFiguresDrawFewerParts)
{
    const float z = GetParam().distance;
    engine::SceneObject& figure = Object("Figure", {0.0f, 0.0f, z});
    figure.AddComponent<engine::Animator>().states = {"Run 1"};
    // The body is the largest part, the one that must survive at the lowest level of detail.
    Shape(Object("Body", {0.0f, 1.1f, z}, &figure), "capsule").size = glm::vec3(0.5f, 1.2f, 0.4f);
    Shape(Object("Head", {0.0f, 1.9f, z}, &figure), "sphere").size = glm::vec3(0.5f);
    Shape(Object("LegL", {-0.15f, 0.4f, z}, &figure), "box").size = glm::vec3(0.2f, 0.8f, 0.2f);
    Shape(Object("LegR", {0.15f, 0.4f, z}, &figure), "box").size = glm::vec3(0.2f, 0.8f, 0.2f);
    Shape(Object("Badge", {0.1f, 1.3f, z - 0.25f}, &figure), "cylinder").size = glm::vec3(0.1f);
    Seconds(0.25f); // a quarter of the cycle: the legs swing their furthest
    // The far plane is at 2000, well beyond the furthest figure at 400, so distance can simplify
    // parts but cannot cull them.
    const auto view = engine::render::MakeView({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 60.0f, 0.1f,
                                               2000.0f, 1.0f);
    engine::render::WorldFrame frame;
    engine::render::BuildWorld(scene, view, frame);
    EXPECT_EQ(frame.ShapeCount(), GetParam().shapes);
    EXPECT_EQ(frame.simplified, GetParam().simplified);
    EXPECT_EQ(frame.culled, 0u);
    const auto& body = frame.opaque[static_cast<int>(engine::MeshKind::Capsule)];
    ASSERT_EQ(body.size(), 1u) << "the largest part is always drawn";
    const auto& legs = frame.opaque[static_cast<int>(engine::MeshKind::Box)];
    for (const auto& leg : legs) {
        // How far the leg's up axis leans along z, whichever way it swings. A swinging leg must
        // pass 0.3, a still one only has the lean of the whole figure.
        const float tilt = std::abs(glm::normalize(glm::vec3(leg.model[1])).z);
        if (GetParam().legsSwing) {
            EXPECT_GT(tilt, 0.3f);
        } else {
            EXPECT_LT(tilt, 0.1f) << "still limbs, only the running lean";
        }
    }
}

// A figure about 2 units high fills roughly 0.17 of the picture's height at 10, 0.017 at 100 and
// 0.004 at 400. At 400 just the body remains, so there are no legs left to measure.
INSTANTIATE_TEST_SUITE_P(Figures, RenderFigureDetail,
                         testing::Values(DetailCase{"Near", 10.0f, 5, 0, true},
                                         // The badge is under half the body's size.
                                         DetailCase{"Far", 100.0f, 4, 1, false},
                                         DetailCase{"VeryFar", 400.0f, 1, 4, false}),
                         [](const testing::TestParamInfo<DetailCase>& c) { return std::string(c.param.name); });

using RenderPoseSharing = WorldFixture;

// Figures running at different speeds are at different state times; those
// at the same time share one pose, and every figure is drawn exactly as it
// is when it stands alone.
TEST_F(RenderPoseSharing, SharedPosesGiveTheMatricesOfAFigureAlone)
{
    // Three different values among six figures, so three poses are expected. Equal speeds are
    // mixed with others, so sharing cannot depend on figures standing next to each other.
    const float speeds[] = {1.0f, 1.0f, 0.5f, 1.0f, 0.5f, 2.0f};
    // Takes the scene as an argument so that the very same figure can be made in the crowd and in
    // a scene of its own.
    auto build = [](engine::Scene& into, int i, float speed) {
        const glm::vec3 at(static_cast<float>(i) - 2.5f, 0.0f, static_cast<float>(i % 2));
        engine::SceneObject& figure = into.CreateObject("Figure");
        figure.GetTransform().SetPosition(at);
        figure.GetTransform().SetRotation(glm::angleAxis(0.3f * static_cast<float>(i), glm::vec3(0.0f, 1.0f, 0.0f)));
        auto& animator = figure.AddComponent<engine::Animator>();
        animator.states = {"Run 0.8"};
        animator.speed = speed;
        const std::pair<const char*, glm::vec3> parts[] = {
            {"Body", {0.0f, 1.0f, 0.0f}}, {"LegL", {-0.15f, 0.4f, 0.0f}}, {"LegR", {0.15f, 0.4f, 0.0f}},
            {"ArmL", {-0.4f, 1.2f, 0.0f}}, {"ArmR", {0.4f, 1.2f, 0.0f}}};
        for (const auto& [name, offset] : parts) {
            engine::SceneObject& part = into.CreateObject(name, &figure);
            // Set as a local position because each figure is turned by its own angle, and the
            // parts have to turn with it.
            part.GetTransform().SetLocalPosition(offset);
            auto& shape = part.AddComponent<engine::ShapeRenderer>();
            shape.mesh = "box";
            shape.size = glm::vec3(0.2f, 0.7f, 0.2f);
        }
    };
    // Returns the drawn boxes together with the number of poses worked out for them.
    auto boxes = [](engine::Scene& from, const engine::render::CameraView& view) {
        engine::render::WorldFrame frame;
        engine::render::BuildWorld(from, view, frame);
        return std::make_pair(frame.opaque[static_cast<int>(engine::MeshKind::Box)], frame.poseSamples);
    };
    Camera();
    for (int i = 0; i < 6; ++i) {
        build(scene, i, speeds[i]);
    }
    Seconds(0.3f);
    const auto [crowd, samples] = boxes(scene, View());
    EXPECT_EQ(samples, 3u) << "one pose for each speed";
    // Six figures of five boxes each. An ASSERT, because the loop below indexes the list by figure
    // and part.
    ASSERT_EQ(crowd.size(), 30u);
    for (int i = 0; i < 6; ++i) {
        engine::Registry aloneRegistry;
        engine::Scene alone{aloneRegistry};
        build(alone, i, speeds[i]);
        // The same 18 steps that Seconds(0.3f) ran for the crowd. Time adds up in floating point,
        // so a different division of the 0.3 s could give slightly different poses.
        for (int f = 0; f < 18; ++f) {
            alone.Frame(1.0f / 60.0f);
        }
        // The view comes from the crowd's scene, since the lone scene has no camera.
        const auto [own, ownSamples] = boxes(alone, View());
        EXPECT_EQ(ownSamples, 1u);
        ASSERT_EQ(own.size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            // Shapes come out figure by figure in the order they were made, five to each. Part 2
            // of figure 3 is at 3 × 5 + 2 = 17.
            const auto& shared = crowd[static_cast<size_t>(i) * 5 + k];
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    // Compared without a tolerance: sharing a pose must not change even the last
                    // bit of a matrix.
                    EXPECT_EQ(shared.model[c][r], own[k].model[c][r]) << "figure " << i << " part " << k;
                }
            }
        }
    }
}

} // namespace figures

namespace figures {

using RenderGatherThreads = WorldFixture;

// A crowd of running figures (some cut by the view's edge, some hidden, some
// far) with loose crates among them, large enough to be split between
// threads: every list comes out the same, in the same order, whatever the
// number of threads.
TEST_F(RenderGatherThreads, TheFrameDoesNotDependOnTheThreads)
{
    Camera();
    for (int i = 0; i < 1600; ++i) {
        // Forty rows of forty figures, from x -26 to about 25 and z -12 to about 35, far wider
        // than the view.
        const glm::vec3 at(static_cast<float>(i % 40) * 1.3f - 26.0f, 0.0f, static_cast<float>(i / 40) * 1.2f - 12.0f);
        engine::SceneObject& figure = Object("Figure", at);
        auto& animator = figure.AddComponent<engine::Animator>();
        animator.states = {i % 3 == 0 ? "Idle" : "Run 0.7"};
        // Four speeds spread the runners over different state times, so several poses are in use
        // at once.
        animator.speed = 1.0f + 0.1f * static_cast<float>(i % 4);
        Shape(Object("Body", at + glm::vec3(0.0f, 1.0f, 0.0f), &figure), "capsule").size = glm::vec3(0.4f, 1.0f, 0.3f);
        Shape(Object("LegL", at + glm::vec3(-0.12f, 0.35f, 0.0f), &figure), "box").size = glm::vec3(0.15f, 0.7f, 0.15f);
        Shape(Object("LegR", at + glm::vec3(0.12f, 0.35f, 0.0f), &figure), "box").size = glm::vec3(0.15f, 0.7f, 0.15f);
        // An opacity of 0.6 sends the arms to the transparent lists, whose sorted order has to
        // match as well.
        Shape(Object("ArmL", at + glm::vec3(-0.3f, 1.1f, 0.0f), &figure), "box", glm::vec4(1.0f, 1.0f, 1.0f, 0.6f));
        // Crates without an animator stand between the figures in the scene's order, so both kinds
        // have to be merged back into one sequence.
        if (i % 7 == 0) {
            Shape(Object("Crate", at + glm::vec3(0.6f, 0.3f, 0.6f)), "box");
        }
    }
    Seconds(0.4f);
    auto build = [&](int threads) {
        engine::render::WorldFrame frame;
        frame.threads = threads;
        engine::render::BuildWorld(scene, View(), frame);
        return frame;
    };
    const auto one = build(1);
    // Both guards make sure that the comparisons below have something to compare, among what is
    // drawn and among what is culled.
    ASSERT_GT(one.ShapeCount(), 100u);
    ASSERT_GT(one.culled, 100u) << "the crowd is wider than the view";
    auto same = [](const std::vector<engine::render::ShapeInstance>& a, const std::vector<engine::render::ShapeInstance>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.model == y.model && x.colour == y.colour && x.size == y.size;
               });
    };
    // 3 and 7 do not divide the 1600 figures evenly, so shares of unequal size are covered too.
    for (int threads : {2, 3, 4, 7}) {
        const auto many = build(threads);
        for (int k = 0; k < engine::render::kMeshKindCount; ++k) {
            EXPECT_TRUE(same(one.opaque[k], many.opaque[k])) << threads << " threads, kind " << k;
            EXPECT_TRUE(same(one.transparent[k], many.transparent[k])) << threads << " threads, kind " << k;
        }
        // An ASSERT, because the loop reads both lists with the same index.
        ASSERT_EQ(one.shadows.size(), many.shadows.size()) << threads;
        for (size_t i = 0; i < one.shadows.size(); ++i) {
            EXPECT_EQ(one.shadows[i].centreExtent, many.shadows[i].centreExtent) << threads << " threads, shadow " << i;
            EXPECT_EQ(one.shadows[i].heightAlpha, many.shadows[i].heightAlpha) << threads << " threads, shadow " << i;
        }
        EXPECT_EQ(one.culled, many.culled) << threads;
        EXPECT_EQ(one.poseSamples, many.poseSamples) << threads;
    }
}

} // namespace figures

// ---- what the gather keeps from frame to frame ------------------------------------------------

namespace kept {

/// Two running figures in view (one with an arm below a shoulder, two steps
/// under the figure) and one far to the side.
struct Crowd {
    // These pointers belong to the scene. A change that destroys one of the objects leaves its
    // pointer dangling, so nothing may read it afterwards.
    engine::SceneObject* near = nullptr;
    engine::SceneObject* other = nullptr;
    engine::SceneObject* far = nullptr;
    engine::SceneObject* shoulder = nullptr;
    engine::SceneObject* arm = nullptr;
    engine::SceneObject* leg = nullptr;
    // The shape on the body of the near figure, which most of the changes to a part's look are
    // made on.
    engine::ShapeRenderer* body = nullptr;
};

using Change = void (*)(engine::Scene&, Crowd&);

struct ChangeCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and reach the objects
    // through their arguments.
    Change change;
};

// GoogleTest finds this by the type's namespace and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

bool SameList(const std::vector<engine::render::ShapeInstance>& a, const std::vector<engine::render::ShapeInstance>& b)
{
    // The size is compared first, since std::equal with three iterators would read past a shorter
    // second list. The order counts as well as the content.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.model == y.model && x.colour == y.colour && x.size == y.size;
           });
}

// Equality here covers the shape lists, the shadows and the counts of culled and simplified
// shapes. Particles and poseSamples are not compared.
bool SameFrame(const engine::render::WorldFrame& a, const engine::render::WorldFrame& b)
{
    for (int k = 0; k < engine::render::kMeshKindCount; ++k) {
        if (!SameList(a.opaque[k], b.opaque[k]) || !SameList(a.transparent[k], b.transparent[k])) {
            return false;
        }
    }
    return a.shadows.size() == b.shadows.size() &&
           std::equal(a.shadows.begin(), a.shadows.end(), b.shadows.begin(),
                      [](const auto& x, const auto& y) { return x.centreExtent == y.centreExtent && x.heightAlpha == y.heightAlpha; }) &&
           a.culled == b.culled && a.simplified == b.simplified;
}

class RenderKeptShapes : public WorldFixture, public testing::WithParamInterface<ChangeCase> {
protected:
    engine::SceneObject& Figure(const char* name, glm::vec3 at)
    {
        engine::SceneObject& figure = Object(name, at);
        figure.AddComponent<engine::Animator>().states = {"Run 0.8"};
        Shape(Object("Body", at + glm::vec3(0.0f, 1.0f, 0.0f), &figure), "capsule").size = glm::vec3(0.4f, 1.0f, 0.3f);
        Shape(Object("LegL", at + glm::vec3(-0.12f, 0.35f, 0.0f), &figure), "box").size = glm::vec3(0.15f, 0.7f, 0.15f);
        Shape(Object("LegR", at + glm::vec3(0.12f, 0.35f, 0.0f), &figure), "box").size = glm::vec3(0.15f, 0.7f, 0.15f);
        // The shoulder has no shape of its own, but the arm hangs below it. A change to it must
        // reach the arm although no drawn object was touched.
        engine::SceneObject& shoulder = Object("Shoulder", at + glm::vec3(-0.3f, 1.3f, 0.0f), &figure);
        Shape(Object("ArmL", at + glm::vec3(-0.3f, 1.1f, 0.0f), &shoulder), "box").size = glm::vec3(0.12f, 0.5f, 0.12f);
        return figure;
    }
    Crowd MakeCrowd()
    {
        Camera();
        Crowd c;
        c.near = &Figure("Near", {-1.0f, 0.0f, 0.0f});
        c.other = &Figure("Other", {1.5f, 0.0f, 1.0f});
        // At x 40 the figure is far outside the view, so it appears in the frame as culled shapes
        // until a change brings a part of it in.
        c.far = &Figure("Far", {40.0f, 0.0f, 0.0f});
        c.shoulder = c.near->FindChild("Shoulder");
        c.arm = c.shoulder->FindChild("ArmL");
        c.leg = c.near->FindChild("LegL");
        c.body = c.near->FindChild("Body")->GetComponent<engine::ShapeRenderer>();
        return c;
    }
};

// A frame gathered into the same WorldFrame as the frames before it (with
// what they kept) is, bit for bit, the frame gathered afresh, whatever
// changed in between; and every change here does change the frame.
TEST_P(RenderKeptShapes, AChangeShowsInTheNextGather)
{
    Crowd crowd = MakeCrowd();
    Seconds(0.2f);
    engine::render::WorldFrame kept;
    kept.threads = 1;
    // The first gather makes room for what is kept, the second keeps it.
    engine::render::BuildWorld(scene, View(), kept);
    engine::render::BuildWorld(scene, View(), kept);
    const engine::render::WorldFrame before = Build();
    // The kept and the new frame must agree before anything changes, or a difference later on
    // would say nothing about the change.
    ASSERT_TRUE(SameFrame(kept, before));
    // A frame gathered afresh made the shapes report to it; the kept one
    // takes them back here, so that the change reaches it through its own count.
    engine::render::BuildWorld(scene, View(), kept);
    // Nothing may be gathered between the line above and the change, or the shapes would report to
    // another frame.
    GetParam().change(scene, crowd);
    engine::render::BuildWorld(scene, View(), kept);
    const engine::render::WorldFrame after = Build();
    // Guards the table itself: if a change had no effect on a new gather, a kept frame that missed
    // it would still pass.
    EXPECT_FALSE(SameFrame(before, after)) << "the change should show";
    EXPECT_TRUE(SameFrame(kept, after));
    // And in the frames after it, while the figures run on.
    for (int i = 0; i < 3; ++i) {
        // Three more scene frames move the run on, so the kept data must combine with new poses
        // and not freeze the figure.
        Seconds(0.05f);
        engine::render::BuildWorld(scene, View(), kept);
        EXPECT_TRUE(SameFrame(kept, Build())) << "frame " << i;
    }
}

// Two frames kept from the same scene, gathered in turn (each makes the
// shapes report to it), both follow the change.
TEST_P(RenderKeptShapes, TwoKeptFramesBothFollowAChange)
{
    Crowd crowd = MakeCrowd();
    Seconds(0.2f);
    engine::render::WorldFrame first;
    engine::render::WorldFrame second;
    first.threads = second.threads = 1;
    // Each frame is gathered twice, so both have reached the state in which they keep the shapes.
    // Taking turns leaves the shapes reporting to the second one.
    for (int i = 0; i < 2; ++i) {
        engine::render::BuildWorld(scene, View(), first);
        engine::render::BuildWorld(scene, View(), second);
    }
    // The change is reported to the second frame, the last to gather, so the first has to find out
    // in another way.
    GetParam().change(scene, crowd);
    engine::render::BuildWorld(scene, View(), first);
    engine::render::BuildWorld(scene, View(), second);
    const engine::render::WorldFrame fresh = Build();
    EXPECT_TRUE(SameFrame(first, fresh));
    EXPECT_TRUE(SameFrame(second, fresh));
}

// The cases run from one part's look, through moves, additions, removals and changes of parent, to
// whole figures. Those starting with Hidden act on the far figure, where the only trace of a
// change may be the number of shapes culled.
INSTANTIATE_TEST_SUITE_P(
    Changes, RenderKeptShapes,
    testing::Values(
        ChangeCase{"PartResized", [](engine::Scene&, Crowd& c) { c.body->SetSize(c.body->size * 1.5f); }},
        ChangeCase{"PartOffset", [](engine::Scene&, Crowd& c) { c.body->SetOffset(glm::vec3(0.0f, 0.2f, 0.1f)); }},
        ChangeCase{"PartSeeThrough", [](engine::Scene&, Crowd& c) { c.body->SetColour(glm::vec4(1.0f, 1.0f, 1.0f, 0.5f)); }},
        ChangeCase{"PartInvisible", [](engine::Scene&, Crowd& c) { c.body->SetColour(glm::vec4(1.0f, 1.0f, 1.0f, 0.0f)); }},
        ChangeCase{"PartRecoloured", [](engine::Scene&, Crowd& c) { c.body->SetColour(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f)); }},
        ChangeCase{"PartMesh", [](engine::Scene&, Crowd& c) { c.body->SetMesh("sphere"); }},
        ChangeCase{"PartWithoutShadow", [](engine::Scene&, Crowd& c) { c.body->SetCastShadow(false); }},
        ChangeCase{"PartWrittenDirectlyThenReported",
                   [](engine::Scene&, Crowd& c) {
                       c.body->colour = glm::vec4(0.9f, 0.1f, 0.1f, 1.0f);
                       c.body->size.y = 0.7f;
                       // Writing the fields directly bypasses the setters, so this call has to
                       // report the change; without it the kept frame would have no sign of it.
                       c.body->Changed();
                   }},
        ChangeCase{"PartSetThroughTheRegistry",
                   [](engine::Scene&, Crowd& c) {
                       // A registry of its own, filled with the effects types, gives access to the
                       // field by name. Setting a field this way must be reported just as a
                       // setter's change is.
                       engine::Registry types;
                       engine::RegisterEffectsTypes(types);
                       const engine::FieldInfo* offset = types.Find<engine::ShapeRenderer>()->Field("offset");
                       ASSERT_TRUE(offset->set(*c.body, engine::FieldValue(glm::vec3(0.1f, -0.2f, 0.0f))));
                   }},
        ChangeCase{"PartMoved", [](engine::Scene&, Crowd& c) { c.leg->GetTransform().SetLocalPosition({-0.2f, 0.5f, 0.1f}); }},
        ChangeCase{"ShoulderTurned",
                   [](engine::Scene&, Crowd& c) {
                       c.shoulder->GetTransform().SetLocalRotation(glm::angleAxis(0.5f, glm::vec3(0.0f, 0.0f, 1.0f)));
                   }},
        ChangeCase{"PartAdded",
                   [](engine::Scene& s, Crowd& c) {
                       engine::SceneObject& hat = s.CreateObject("Hat", c.near);
                       hat.GetTransform().SetLocalPosition({0.0f, 1.8f, 0.0f});
                       hat.AddComponent<engine::ShapeRenderer>().size = glm::vec3(0.3f);
                   }},
        ChangeCase{"PartDestroyed",
                   [](engine::Scene& s, Crowd& c) {
                       s.Destroy(*c.arm);
                       // A frame is run after Destroy and before the next gather. It also moves
                       // the run on, which the kept and the new frame see alike.
                       s.Frame(1.0f / 60.0f);
                   }},
        ChangeCase{"PartToTheOtherFigure", [](engine::Scene&, Crowd& c) { c.arm->SetParent(c.other); }},
        ChangeCase{"PartUpAStepKeepingItsLocals", [](engine::Scene&, Crowd& c) { c.arm->SetParent(c.near, false); }},
        ChangeCase{"PartRenamed", [](engine::Scene&, Crowd& c) { c.leg->SetName("Belt"); }},
        ChangeCase{"PartSwitchedOff", [](engine::Scene&, Crowd& c) { c.leg->SetActive(false); }},
        ChangeCase{"FigureSwitchedOff", [](engine::Scene&, Crowd& c) { c.other->SetActive(false); }},
        ChangeCase{"ShoulderBecomesAFigure",
                   [](engine::Scene&, Crowd& c) { c.shoulder->AddComponent<engine::Animator>().states = {"Idle"}; }},
        ChangeCase{"FigureMovedIntoView", [](engine::Scene&, Crowd& c) { c.far->GetTransform().SetPosition({0.0f, 0.0f, -2.0f}); }},
        ChangeCase{"AnimatorSwitchedOff",
                   [](engine::Scene&, Crowd& c) { c.near->GetComponent<engine::Animator>()->SetEnabled(false); }},
        ChangeCase{"LooseShapeAdded",
                   [](engine::Scene& s, Crowd&) {
                       // No animator stands above the crate, so it is gathered as a shape by
                       // itself and not as part of a figure.
                       engine::SceneObject& crate = s.CreateObject("Crate");
                       crate.GetTransform().SetPosition({0.5f, 0.3f, -1.0f});
                       crate.AddComponent<engine::ShapeRenderer>().size = glm::vec3(0.6f);
                   }},
        // The far figure is out of view: what is kept of it must still follow
        // every change (here, at least the count of shapes culled).
        ChangeCase{"HiddenPartAdded",
                   [](engine::Scene& s, Crowd& c) {
                       s.CreateObject("Hat", c.far->FindChild("Shoulder")).AddComponent<engine::ShapeRenderer>();
                   }},
        ChangeCase{"HiddenPartDestroyed",
                   [](engine::Scene& s, Crowd& c) {
                       s.Destroy(*c.far->FindChild("LegR"));
                       s.Frame(1.0f / 60.0f);
                   }},
        ChangeCase{"HiddenPartSwitchedOff", [](engine::Scene&, Crowd& c) { c.far->FindChild("Shoulder")->SetActive(false); }},
        ChangeCase{"HiddenPartDisabled",
                   [](engine::Scene&, Crowd& c) { c.far->FindChild("Body")->GetComponent<engine::ShapeRenderer>()->SetEnabled(false); }},
        ChangeCase{"HiddenPartInvisible",
                   [](engine::Scene&, Crowd& c) {
                       // An invisible shape is not counted as culled, so the count falls by one
                       // although nothing on screen changes.
                       c.far->FindChild("Body")->GetComponent<engine::ShapeRenderer>()->SetColour(glm::vec4(0.0f));
                   }},
        ChangeCase{"HiddenPartGrownIntoView",
                   [](engine::Scene&, Crowd& c) {
                       // Around x 40 a width of 84 reaches from -2 to 82, so the body enters the
                       // view although its centre stays outside. Kept bounds from the old size
                       // would still cull it.
                       c.far->FindChild("Body")->GetComponent<engine::ShapeRenderer>()->SetSize(glm::vec3(84.0f, 1.0f, 0.3f));
                   }},
        ChangeCase{"HiddenPartOffsetIntoView",
                   [](engine::Scene&, Crowd& c) {
                       // An offset of -40 draws the body near x 0 while its object stays at 40, so
                       // the object's position alone cannot decide what is seen.
                       c.far->FindChild("Body")->GetComponent<engine::ShapeRenderer>()->SetOffset(glm::vec3(-40.0f, 0.0f, 0.0f));
                   }},
        ChangeCase{"HiddenPartMovedIntoView",
                   [](engine::Scene&, Crowd& c) { c.far->FindChild("LegL")->GetTransform().SetLocalPosition({-40.0f, 0.35f, 0.0f}); }},
        ChangeCase{"HiddenShoulderMovedIntoView",
                   [](engine::Scene&, Crowd& c) {
                       // The arm sits 0.2 below the shoulder and goes along with it, to about x
                       // -0.5 and y 1.1. The moved object itself draws nothing.
                       c.far->FindChild("Shoulder")->GetTransform().SetLocalPosition({-40.5f, 1.3f, 0.0f});
                   }},
        ChangeCase{"HiddenPartToAFigureInView", [](engine::Scene&, Crowd& c) { c.far->FindChild("LegL")->SetParent(c.other, false); }},
        ChangeCase{"HiddenFigureSwitchedOff", [](engine::Scene&, Crowd& c) { c.far->SetActive(false); }}),
    [](const testing::TestParamInfo<ChangeCase>& c) { return std::string(c.param.name); });

using RenderKeptFigure = WorldFixture;

// Objects under a figure with no shape below them can go without the
// figure's structure changing: what the frame keeps must not lean on them.
TEST_F(RenderKeptFigure, ObjectsWithoutShapesCanGo)
{
    Camera();
    engine::SceneObject& figure = Object("Figure", {0.0f, 0.0f, 0.0f});
    figure.AddComponent<engine::Animator>().states = {"Run 0.8"};
    Shape(Object("Body", {0.0f, 1.0f, 0.0f}, &figure), "capsule").size = glm::vec3(0.4f, 1.0f, 0.3f);
    engine::SceneObject& empty = Object("Holster", {0.2f, 0.8f, 0.0f}, &figure);
    // A second empty object below the first, so that a whole branch without shapes goes at once.
    Object("Strap", {0.2f, 0.8f, 0.0f}, &empty);
    Seconds(0.1f);
    engine::render::WorldFrame kept;
    engine::render::BuildWorld(scene, View(), kept);
    // The second gather is the one that keeps the figure's data, so the test would miss its
    // subject with one alone.
    engine::render::BuildWorld(scene, View(), kept);
    const uint32_t structure = figure.StructureRevision();
    scene.Destroy(empty);
    Seconds(0.05f);
    // If removing the empty branch raised the revision, the figure would be gathered afresh and
    // the test would no longer cover stale references.
    ASSERT_EQ(figure.StructureRevision(), structure) << "the case needs a change the count does not see";
    engine::render::BuildWorld(scene, View(), kept);
    EXPECT_TRUE(SameFrame(kept, Build()));
    // Adding a shape does alter what is drawn, so the figure has to be walked again after the
    // branch is gone.
    Shape(Object("Hat", {0.0f, 1.8f, 0.0f}, &figure), "box");
    Seconds(0.05f);
    engine::render::BuildWorld(scene, View(), kept);
    EXPECT_TRUE(SameFrame(kept, Build()));
    EXPECT_EQ(kept.ShapeCount(), 2u);
}

// A frame that kept what it found in a scene, gathering a new scene made in
// the same place (object indices and generations start again there), finds
// that scene's shapes and nothing of the old one's.
TEST(RenderKeptScene, ANewSceneInTheSamePlaceIsGatheredAfresh)
{
    engine::Registry registry;
    // The optional builds each scene inside its own storage, which is how the second scene comes
    // to lie at the address of the first.
    std::optional<engine::Scene> scene;
    // Fills whichever scene is current. Camera and figures are made in the same order both times,
    // so the new objects get the indices and generations of the old ones.
    auto populate = [&](int figures, float x) {
        engine::SceneObject& camera = scene->CreateObject("Camera");
        camera.GetTransform().SetPosition({0.0f, 16.0f, -9.2f});
        camera.GetTransform().SetRotation(glm::angleAxis(glm::radians(60.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        camera.SetTag("MainCamera");
        for (int i = 0; i < figures; ++i) {
            engine::SceneObject& figure = scene->CreateObject("Figure");
            figure.GetTransform().SetPosition({x + static_cast<float>(i), 0.0f, 0.0f});
            figure.AddComponent<engine::Animator>().states = {"Run 0.8"};
            engine::SceneObject& body = scene->CreateObject("Body", &figure);
            body.GetTransform().SetLocalPosition({0.0f, 1.0f, 0.0f});
            body.AddComponent<engine::ShapeRenderer>().size = glm::vec3(0.4f, 1.0f, 0.3f);
        }
        for (int f = 0; f < 6; ++f) {
            scene->Frame(1.0f / 60.0f);
        }
    };
    auto view = [&] { return engine::render::FindCameraView(*scene, 9.0f / 16.0f); };
    scene.emplace(registry);
    // Kept for comparing addresses only; the scene it points at is destroyed before the
    // comparison.
    const engine::Scene* first = &*scene;
    populate(4, -2.0f);
    engine::render::WorldFrame kept;
    engine::render::BuildWorld(*scene, view(), kept);
    engine::render::BuildWorld(*scene, view(), kept);
    ASSERT_EQ(kept.ShapeCount(), 4u);
    scene.reset();
    scene.emplace(registry);
    ASSERT_EQ(&*scene, first) << "the test needs the new scene where the old one was";
    populate(2, 1.0f);
    // The kept frame gathers the new scene before the fresh one does, so it has to notice the
    // change of scene by itself.
    engine::render::BuildWorld(*scene, view(), kept);
    engine::render::WorldFrame fresh;
    engine::render::BuildWorld(*scene, view(), fresh);
    // Four here would mean that the old scene's figures were still being drawn. The new ones stand
    // at x 1 and 2, so SameFrame also catches old positions.
    EXPECT_EQ(kept.ShapeCount(), 2u);
    EXPECT_TRUE(SameFrame(kept, fresh));
}

} // namespace kept
