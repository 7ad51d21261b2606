/*
 * Plays support soldiers and their grenades in a simulated arena and checks what can be seen from
 * outside: velocity, the run flag, lifetimes, and what an explosion leaves behind. A test sets up
 * an Allies arena, places its objects, then advances time by frames, by seconds or until a
 * condition holds. Objects expected to disappear are watched through an ObjectRef, which turns
 * false once they are gone; plain references to them or their children may be used only before
 * that. Frame counts are turned into seconds at 60 frames a second.
 */
#include "support/AlliesFixtures.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

using alliestest::Allies;
using alliestest::kNoRotation;

namespace {

/// A support soldier on its own: a gravity-free body (so that only its own
/// velocity moves it), a capsule, SupportMove, and the Animator on its first child.
game::SupportMove& Soldier(Allies& arena, glm::vec3 at, bool gravity = false)
{
    engine::SceneObject& s = arena.Object("Soldier", nullptr, at);
    // Kept switched off until the body, collider, script and model are all in place, so that the
    // soldier starts out complete.
    s.SetActive(false);
    s.SetTag("Support");
    auto& body = s.AddComponent<engine::RigidBody>();
    body.useGravity = gravity;
    // With rotation frozen, contacts cannot turn the body, so any turn a test sees would come from
    // a script.
    body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
    s.AddComponent<engine::CapsuleCollider>().layerGroup = 4;
    auto& move = s.AddComponent<game::SupportMove>();
    // The flag has to be declared here under the same name that IsRun() reads.
    arena.Object("Model", &s, at).AddComponent<engine::Animator>().parameters = {"bool isRun"};
    s.SetActive(true);
    return move;
}

// Reads the run flag from the Animator on child 0. Neither pointer is checked, so it works only
// for an object built like Soldier(), with the model as its first child.
bool IsRun(const game::SupportMove& move)
{
    const engine::SceneObject* model = move.Object().Child(0);
    return model->GetComponent<engine::Animator>()->GetBool("isRun");
}

// `horizontalSpeed` is the length of the velocity over x and z only; height is checked separately.
struct ApproachCase {
    const char* label;
    glm::vec3 soldier;
    bool runs;
    float horizontalSpeed;
};

class SupportApproach : public ::testing::TestWithParam<ApproachCase> {};

} // namespace

// The player stands at (0, 1, 0); the first physics step sets the velocity.
TEST_P(SupportApproach, RunsStraightAtThePlayerBeyondFiveUnitsAndStandsWithin)
{
    const ApproachCase& c = GetParam();
    Allies arena(false);
    arena.Player();
    game::SupportMove& move = Soldier(arena, c.soldier);
    arena.Frames(2);

    const glm::vec3 velocity = move.Object().GetComponent<engine::RigidBody>()->Velocity();
    EXPECT_EQ(IsRun(move), c.runs);
    EXPECT_NEAR(glm::length(glm::vec2(velocity.x, velocity.z)), c.horizontalSpeed, 1e-3f);
    // Holds for the raised soldier too: the vertical part of the direction to the player is
    // dropped, not turned into a descent.
    EXPECT_NEAR(velocity.y, 0.0f, 1e-5f);
    // A standing soldier has zero velocity, and normalising that would give NaN, so the direction
    // is compared only for runners. The dot product of two unit vectors is 1 when they point the
    // same way.
    if (c.runs) {
        const glm::vec3 toPlayer = glm::vec3(0.0f, 1.0f, 0.0f) - c.soldier;
        const glm::vec2 want = glm::normalize(glm::vec2(toPlayer.x, toPlayer.z));
        EXPECT_NEAR(glm::dot(glm::normalize(glm::vec2(velocity.x, velocity.z)), want), 1.0f, 1e-4f);
    }
}

// The limit itself belongs to standing: at exactly 5 units the soldier stays, at 5.01 it runs at
// full speed, with no ramp in between. Distance is measured in 3D, as the last row shows: 6 up and
// 6 across make about 8.49.
INSTANTIATE_TEST_SUITE_P(
    Distances, SupportApproach,
    ::testing::Values(ApproachCase{"FarAlongZ", {0.0f, 1.0f, 12.0f}, true, 10.0f},
                      ApproachCase{"FarOnADiagonal", {-9.0f, 1.0f, -9.0f}, true, 10.0f},
                      ApproachCase{"JustBeyondFive", {5.01f, 1.0f, 0.0f}, true, 10.0f},
                      ApproachCase{"AtFive", {0.0f, 1.0f, 5.0f}, false, 0.0f},
                      ApproachCase{"Near", {2.0f, 1.0f, 2.0f}, false, 0.0f},
                      // 6 up and 6 across: the 3D direction leaves 10 × cos 45° for the ground.
                      ApproachCase{"HeightTakesItsShare", {0.0f, 7.0f, 6.0f}, true, 7.0710678f}),
    [](const auto& p) { return std::string(p.param.label); });

// Starts 20 units away, so at 10 units a second the 15 units to the limit take about 1.5 s. After
// 0.2 s it must still be running; after 3.2 s it has long stopped.
TEST(SupportMove, RunsUpToThePlayerAndStopsWithoutEverTurning)
{
    Allies arena;
    arena.Player();
    game::SupportMove& move = Soldier(arena, glm::vec3(0.0f, 1.0f, 20.0f), true);
    const glm::quat facing = move.GetTransform().Rotation();
    arena.Seconds(0.2f);
    EXPECT_TRUE(IsRun(move));
    arena.Seconds(3.0f);

    // The soldier moves in steps and stops at the first one that finds it within 5, so it comes to
    // rest slightly inside the limit. The lower bound of 4.5 catches one that keeps sliding.
    const float distance = glm::distance(move.GetTransform().Position(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_LE(distance, 5.0f);
    EXPECT_GT(distance, 4.5f);
    EXPECT_FALSE(IsRun(move));
    // Two unit quaternions with a dot product of 1 are the same rotation.
    EXPECT_FLOAT_EQ(glm::dot(move.GetTransform().Rotation(), facing), 1.0f);
}

namespace {

// Lengths are in seconds. With a `pauseLength` of 0 the second pause is skipped and `pauseAt` is
// not read.
struct LifetimeCase {
    const char* label;
    /// Paused seconds before the soldier's first frame (cloned while the wheel pauses the battle).
    float pausedFirst;
    /// A pause of `pauseLength` seconds after `pauseAt` seconds of play.
    float pauseAt;
    float pauseLength;
};

class SupportLifetime : public ::testing::TestWithParam<LifetimeCase> {};

} // namespace

// Brackets the 40 s limit: the soldier must exist after 39.9 s of play and be gone after 40.05 s.
// Paused time must not count. In BothPauses the soldier has seen 2 + 35 + 30 = 67 s when the
// second pause ends, but only 35 s of play, so 4.9 s more are played before the first check.
TEST_P(SupportLifetime, GoesAfterFortySecondsOfPlayFromItsFirstFrame)
{
    const LifetimeCase& c = GetParam();
    Allies arena;
    arena.Player();
    // Time is stopped before the soldier is created, so that `pausedFirst` really passes ahead of
    // any play.
    arena.Scene().SetTimeScale(0.0f);
    const engine::ObjectRef soldier = Soldier(arena, glm::vec3(30.0f, 1.0f, 0.0f), true).Object();
    arena.Seconds(c.pausedFirst);
    arena.Scene().SetTimeScale(1.0f);

    float played = 0.0f;
    // Adds up unpaused seconds only; pauses call arena.Seconds() directly and stay out of
    // `played`.
    auto play = [&](float seconds) {
        arena.Seconds(seconds);
        played += seconds;
    };
    if (c.pauseLength > 0.0f) {
        play(c.pauseAt);
        arena.Scene().SetTimeScale(0.0f);
        arena.Seconds(c.pauseLength);
        ASSERT_TRUE(soldier);
        arena.Scene().SetTimeScale(1.0f);
    }
    play(39.9f - played);
    EXPECT_TRUE(soldier) << "gone after " << played << " s of play";
    play(0.15f);
    EXPECT_FALSE(soldier) << "still there after " << played << " s of play";
}

INSTANTIATE_TEST_SUITE_P(Pauses, SupportLifetime,
                         ::testing::Values(LifetimeCase{"NoPause", 0.0f, 0.0f, 0.0f},
                                           LifetimeCase{"ClonedWhilePaused", 5.0f, 0.0f, 0.0f},
                                           LifetimeCase{"PausedHalfWay", 0.0f, 20.0f, 12.0f},
                                           LifetimeCase{"BothPauses", 2.0f, 35.0f, 30.0f}),
                         [](const auto& p) { return std::string(p.param.label); });

namespace {

/// A grenade template: a body with gravity, a small trigger sphere, the
/// explosion (tagged "Blast") and the hidden landing marker as first child.
engine::SceneObject& GrenadeTemplate(Allies& arena)
{
    engine::SceneObject& g = arena.Scene().CreateDetached("Grenade");
    auto& body = g.AddComponent<engine::RigidBody>();
    body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
    auto& shape = g.AddComponent<engine::SphereCollider>();
    shape.SetRadius(0.2f);
    shape.SetTrigger(true);
    g.AddComponent<game::SupportGranade>().explodeEffect = arena.EffectTemplate("Blast");
    // The tests find the marker as Child(0), so it has to stay the first child. It starts hidden
    // because its appearance is how they notice the landing.
    arena.Scene().CreateDetached("Marker", &g).SetActive(false);
    return g;
}

/// A still "Enemy" standing on the ground: a kinematic body and a capsule of `radius`.
engine::SceneObject& Standing(Allies& arena, glm::vec3 at, float radius = 0.4f)
{
    engine::SceneObject& e = arena.Object("Standing", nullptr, at);
    e.SetActive(false);
    e.SetTag("Enemy");
    auto& body = e.AddComponent<engine::RigidBody>();
    // A kinematic body is not moved by gravity or by the grenade's contact, so the figure keeps
    // its place.
    body.isKinematic = true;
    auto& capsule = e.AddComponent<engine::CapsuleCollider>();
    capsule.radius = radius;
    capsule.height = 2.0f;
    e.SetActive(true);
    return e;
}

// `fuse` is the time in seconds from the marker's appearance to the grenade's removal.
struct FuseCase {
    const char* label;
    bool onEnemy;
    float fuse;
};

class GranadeFuse : public ::testing::TestWithParam<FuseCase> {};

} // namespace

// Drops a grenade from height 3 and follows it in two stages, landing and explosion. The second
// wait starts where the first ended, so its frame count is the fuse itself.
TEST_P(GranadeFuse, SticksShowsItsMarkerAndExplodesAfterItsFuse)
{
    const FuseCase& c = GetParam();
    Allies arena;
    if (c.onEnemy) {
        Standing(arena, glm::vec3(0.0f, 1.0f, 0.0f));
    }
    engine::SceneObject& grenade = arena.Scene().Clone(GrenadeTemplate(arena), glm::vec3(0.0f, 3.0f, 0.0f), kNoRotation);
    const engine::ObjectRef ref = grenade;
    engine::SceneObject& marker = *grenade.Child(0);

    const int landed = arena.FramesUntil([&] { return marker.ActiveSelf(); }, 120);
    ASSERT_GT(landed, 0);
    EXPECT_TRUE(grenade.GetComponent<engine::RigidBody>()->IsKinematic());
    // Copied by value, because the grenade is gone by the time the blast's position is compared
    // with it.
    const glm::vec3 stuck = grenade.GetTransform().Position();
    // On the ground the sphere of radius 0.2 rests near height 0.2; on top of the 2-unit capsule
    // it sticks near 2.2. The 1.5 in between tells which of the two it hit.
    EXPECT_EQ(stuck.y > 1.5f, c.onEnemy) << "height " << stuck.y;

    const int exploded = arena.FramesUntil([&] { return !ref; }, 120);
    ASSERT_GT(exploded, 0);
    // Allows one and a half frames either way, 0.025 s, since the explosion can only be noticed at
    // a whole frame.
    EXPECT_NEAR(exploded / 60.0f, c.fuse, 1.5f / 60.0f);
    EXPECT_EQ(arena.Count("Blast"), 1u);
    engine::SceneObject* blast = arena.Scene().FindWithTag("Blast");
    EXPECT_NEAR(glm::distance(blast->GetTransform().Position(), stuck), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(blast->GetTransform().LocalScale().x, 1.4f);
}

// At 60 frames a second the ground fuse is about 60 frames and the enemy fuse about 6.
INSTANTIATE_TEST_SUITE_P(Landings, GranadeFuse,
                         ::testing::Values(FuseCase{"Ground", false, 1.0f}, FuseCase{"Enemy", true, 0.1f}),
                         [](const auto& p) { return std::string(p.param.label); });

// Ordinary enemies within 2 units vanish without a gem or a body; a boss in
// the blast and enemies beyond it stay.
TEST(SupportGranade, RemovesOrdinaryEnemiesWithinTwoUnitsAndSparesBosses)
{
    Allies arena;
    arena.Gems();
    // Gives the settings a tagged body, so that an enemy killed in the usual way would leave
    // something to count. Without it the zero at the end would prove nothing.
    engine::SceneObject& corpse = arena.Scene().CreateDetached("Corpse");
    corpse.SetTag("Corpse");
    arena.settings->body = corpse;

    // Thin capsules standing 1.7 and 2.3 units from where the grenade lands.
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    // At speed 0 the enemies keep the distances they are placed at. With a radius of 0.1 they
    // reach from 1.6 to 1.8 or from 2.2 to 2.4, so none straddles the 2-unit edge.
    tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
    tmpl.GetComponent<engine::CapsuleCollider>()->radius = 0.1f;
    const engine::ObjectRef inside = arena.Enemy(glm::vec3(1.7f, 1.0f, 0.0f), &tmpl);
    const engine::ObjectRef inside2 = arena.Enemy(glm::vec3(0.0f, 1.0f, -1.7f), &tmpl);
    const engine::ObjectRef outside = arena.Enemy(glm::vec3(-2.3f, 1.0f, 0.0f), &tmpl);
    // Stands nearer than the enemies that vanish, so distance cannot be what spares it.
    engine::SceneObject& boss = Standing(arena, glm::vec3(0.0f, 1.0f, 1.2f), 0.1f);
    boss.SetActive(false);
    boss.AddComponent<game::BossMove>().SetEnabled(false);
    boss.SetActive(true);
    const engine::ObjectRef bossRef = boss;

    const engine::ObjectRef grenade = arena.Scene().Clone(GrenadeTemplate(arena), glm::vec3(0.0f, 1.0f, 0.0f), kNoRotation);
    ASSERT_GT(arena.FramesUntil([&] { return !grenade; }, 180), 0);
    // One more frame, so that anything the explosion set off shows up before the counts are taken.
    arena.Frame();

    EXPECT_FALSE(inside);
    EXPECT_FALSE(inside2);
    EXPECT_TRUE(outside);
    EXPECT_TRUE(bossRef);
    EXPECT_EQ(arena.GemCount(), 0u);
    EXPECT_EQ(arena.Count("Corpse"), 0u);
}

namespace {

enum class Contacts { GroundAndEnemyInOneStep, TwoEnemiesInOneStep, EnemyAfterLanding };

// `fuse` tells which contact must win: 1 s for the ground, 0.1 s for an enemy.
struct ManyContactsCase {
    const char* label;
    Contacts contacts;
    float fuse;
};

class GranadeOnce : public ::testing::TestWithParam<ManyContactsCase> {};

} // namespace

// However many contacts come before the explosion, the first one lights the
// only fuse.
TEST_P(GranadeOnce, ManyContactsMakeOneExplosion)
{
    const ManyContactsCase& c = GetParam();
    Allies arena;
    // Far out along -x, so that a runner starting at x = 3 passes over the grenade at x = 0 on its
    // way.
    arena.Player(glm::vec3(-20.0f, 1.0f, 0.0f));
    glm::vec3 drop(0.0f, 2.5f, 0.0f);
    switch (c.contacts) {
    case Contacts::GroundAndEnemyInOneStep:
        // A capsule lying low: its top and the ground are reached in the same step.
        Standing(arena, glm::vec3(0.5f, -0.95f, 0.0f), 0.3f);
        drop = glm::vec3(0.4f, 1.0f, 0.0f);
        break;
    case Contacts::TwoEnemiesInOneStep:
        // The capsules mirror each other around x = 0, so the falling sphere meets both at the
        // same height. The gap between them is 0.1 wide, too narrow for a grenade 0.4 across to
        // fall through.
        Standing(arena, glm::vec3(-0.35f, 1.0f, 0.0f), 0.3f);
        Standing(arena, glm::vec3(0.35f, 1.0f, 0.0f), 0.3f);
        break;
    case Contacts::EnemyAfterLanding: {
        // A runner on its way to the player crosses the grenade after it landed.
        engine::SceneObject& tmpl = arena.EnemyTemplate();
        tmpl.GetComponent<game::EnemyMove>()->speed = 4.0f;
        // Turned by -90 degrees about y, the runner faces -x, towards the player, from the start.
        arena.Enemy(glm::vec3(3.0f, 1.0f, 0.0f), &tmpl).GetTransform().SetRotation(
            glm::angleAxis(glm::radians(-90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        // A short drop, so the grenade lands well before the runner arrives. At 4 units a second
        // the 3 units take 0.75 s, which is still inside the 1 s ground fuse.
        drop = glm::vec3(0.0f, 0.4f, 0.0f);
        break;
    }
    }
    engine::SceneObject& grenade = arena.Scene().Clone(GrenadeTemplate(arena), drop, kNoRotation);
    const engine::ObjectRef ref = grenade;
    engine::SceneObject& marker = *grenade.Child(0);
    ASSERT_GT(arena.FramesUntil([&] { return marker.ActiveSelf(); }, 120), 0);
    const int exploded = arena.FramesUntil([&] { return !ref; }, 180);
    ASSERT_GT(exploded, 0);
    // Waits longer than the longest fuse, so a second fuse lit by a later contact would have gone
    // off by now and shown up in the count.
    arena.Seconds(1.5f);

    EXPECT_EQ(arena.Count("Blast"), 1u);
    EXPECT_NEAR(exploded / 60.0f, c.fuse, 1.5f / 60.0f);
}

// In the first and last rows an enemy touches the grenade as well, yet the ground's 1 s must hold:
// a later contact neither shortens the fuse nor starts it again.
INSTANTIATE_TEST_SUITE_P(Contacts, GranadeOnce,
                         ::testing::Values(ManyContactsCase{"GroundAndEnemyInOneStep", Contacts::GroundAndEnemyInOneStep, 1.0f},
                                           ManyContactsCase{"TwoEnemiesInOneStep", Contacts::TwoEnemiesInOneStep, 0.1f},
                                           ManyContactsCase{"EnemyAfterLanding", Contacts::EnemyAfterLanding, 1.0f}),
                         [](const auto& p) { return std::string(p.param.label); });
