/*
 * Runs enemies frame by frame against a player to check chasing, striking, stuns, death and
 * line-of-sight shooting. An enemy is cloned from a template, then the frames do the work and the
 * tests read the health bar, animator, body and transform for the outcome. Two stuns are told
 * apart: one holds the enemy in place, the other switches its movement and gun components off and
 * lets the body drift. The shooting cases share one gun setup and count the bullets seen over two
 * seconds.
 */
#include "support/EnemyFixtures.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/EnemyShooting.h"
#include "Scripts/Shooting.h"
#include "Scripts/StanEnemy.h"
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using enemytest::Arena;

namespace {

// Relies on the enemy's layout: the first child must exist and carry the animator.
engine::Animator& AnimatorOf(engine::SceneObject& enemy) { return *enemy.Child(0)->GetComponent<engine::Animator>(); }

// Goes by position: it is the last child, so it has to be fetched before another child is
// appended.
engine::SceneObject& Marker(engine::SceneObject& enemy) { return *enemy.Child(enemy.ChildCount() - 1); }

/// An enemy standing still at `position`.
engine::SceneObject& StandingEnemy(Arena& arena, glm::vec3 position, float health = 1.0f)
{
    engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", health);
    tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
    return arena.Enemy(position, &tmpl);
}

// The scales multiply the template's health and strike damage: "easy" turns health 2 into 2.4 and
// damage 0.05 into 0.06.
struct DifficultyCase {
    const char* difficulty;
    float healthScale;
    float damageScale;
};

class EnemyDifficulty : public ::testing::TestWithParam<DifficultyCase> {};

} // namespace

TEST_P(EnemyDifficulty, HealthAndStrikeScaleWithTheDifficulty)
{
    const DifficultyCase& c = GetParam();
    Arena arena;
    arena.Difficulty(c.difficulty);
    engine::Image& bar = arena.HealthBar();
    arena.Player();
    engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 2.0f, 0.05f);
    // Standing still at distance 3 it is within strike range from the start, so one frame gives
    // both the scaling and the first strike.
    tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
    auto& enemy = *arena.Enemy(glm::vec3(0.0f, 1.0f, 3.0f), &tmpl).GetComponent<game::EnemyMove>();
    arena.Frame();

    EXPECT_FLOAT_EQ(enemy.tempHealth, 2.0f * c.healthScale);
    EXPECT_FLOAT_EQ(enemy.damage, 0.05f * c.damageScale);
    // The first strike, in that same frame, uses the scaled damage.
    EXPECT_NEAR(1.0f - bar.FillAmount(), 0.05f * c.damageScale, 1e-6f);

    // Damage just short of the scaled health leaves it alive.
    enemy.DamageEnemy(enemy.tempHealth - 0.01f);
    EXPECT_FALSE(enemy.isDeath);
    enemy.DamageEnemy(0.02f);
    EXPECT_TRUE(enemy.isDeath);
}

// The texts are matched by exact spelling: "hard" scales health by 6, while "Hard" leaves both
// values as they were.
INSTANTIATE_TEST_SUITE_P(Difficulties, EnemyDifficulty,
                         ::testing::Values(DifficultyCase{"easy", 1.2f, 1.2f}, DifficultyCase{"middle", 3.0f, 1.4f},
                                           DifficultyCase{"hard", 6.0f, 1.6f}, DifficultyCase{"", 1.0f, 1.0f},
                                           DifficultyCase{"Hard", 1.0f, 1.0f}),
                         [](const auto& p) {
                             // GoogleTest requires test names to be non-empty and unique, so a
                             // text without characters gets a name of its own.
                             const std::string d = p.param.difficulty;
                             return d.empty() ? std::string("None") : "Text_" + d;
                         });

TEST(EnemyMove, StrikesOnArrivalThenEveryThreeSeconds)
{
    Arena arena;
    engine::Image& bar = arena.HealthBar();
    engine::SceneObject& player = arena.Player();
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    tmpl.GetComponent<game::EnemyMove>()->speed = 5.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 12.0f), &tmpl);
    engine::Animator& animator = AnimatorOf(enemy);

    // It runs in; the frame it first stands within 4 it strikes.
    int arrived = -1;
    int struck = -1;
    for (int f = 1; f <= 200 && struck < 0; ++f) {
        arena.Frame();
        if (arrived < 0 && glm::distance(enemy.GetTransform().Position(), player.GetTransform().Position()) < 4.0f) {
            arrived = f;
        }
        if (bar.FillAmount() < 1.0f) {
            struck = f;
        }
        // Checked before arrival alone, because the run animation is switched off once the enemy
        // stands in range.
        if (arrived < 0) {
            EXPECT_TRUE(animator.GetBool("isRun"));
        }
    }
    ASSERT_GT(arrived, 0);
    EXPECT_EQ(struck, arrived);
    EXPECT_NEAR(bar.FillAmount(), 0.98f, 1e-6f);
    EXPECT_TRUE(animator.GetTrigger("Attack"));
    // Cleared by hand so that finding it set later proves a second strike rather than the first.
    animator.ResetTrigger("Attack");

    // Between strikes it keeps pressing on, not running in the animation.
    arena.Seconds(0.5f);
    EXPECT_FALSE(animator.GetBool("isRun"));

    // Stepping out of range and back does not bring the next strike forward.
    player.GetTransform().SetPosition(glm::vec3(0.0f, 1.0f, -30.0f));
    arena.Seconds(0.5f);
    EXPECT_TRUE(animator.GetBool("isRun"));
    // Two units from the enemy, well within the strike range of 4, so the cooldown is all that can
    // hold the strike back.
    player.GetTransform().SetPosition(enemy.GetTransform().Position() + glm::vec3(0.0f, 0.0f, -2.0f));
    const int next = arena.FramesUntil([&] { return bar.FillAmount() < 0.98f; }, 200);
    ASSERT_GT(next, 0);
    // Two waits of 0.5 s have used 60 frames since the first strike, so next should be about 120
    // to make 180 frames, 3 s.
    EXPECT_NEAR(next + 60, 180, 1) << "3 seconds after the first strike";
    EXPECT_TRUE(animator.GetTrigger("Attack"));
}

TEST(EnemyMove, TurnsSmoothlyAndRunsAlongItsFacing)
{
    Arena arena(false);
    arena.Player(glm::vec3(20.0f, 1.0f, 0.0f));
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    // Without gravity the vertical velocity stays 0 and the whole speed shows in x and z.
    tmpl.GetComponent<engine::RigidBody>()->useGravity = false;
    auto& move = *tmpl.GetComponent<game::EnemyMove>();
    move.speed = 6.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 0.0f), &tmpl);
    arena.Frame();
    // First frame: a sixth of the way from +z to +x.
    EXPECT_NEAR(engine::YawOf(enemy.GetTransform().Rotation()), 15.0f, 0.5f);

    // A second on it faces the player and runs along its facing at its speed.
    arena.Seconds(1.0f);
    const engine::Transform& t = enemy.GetTransform();
    // The wanted yaw is worked out from where the enemy is now, since it has been moving during
    // the turn.
    EXPECT_NEAR(engine::YawOf(t.Rotation()), engine::Yaw(glm::vec3(20.0f, 1.0f, 0.0f) - t.Position()), 0.5f);
    const glm::vec3 v = enemy.GetComponent<engine::RigidBody>()->Velocity();
    EXPECT_NEAR(v.x, t.Forward().x * 6.0f, 0.05f);
    EXPECT_NEAR(v.z, t.Forward().z * 6.0f, 0.05f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
}

TEST(EnemyMove, TouchedTurretBecomesTheTargetUntilItIsDestroyed)
{
    Arena arena;
    engine::Image& bar = arena.HealthBar();
    arena.Player();
    engine::SceneObject& turret = arena.Object("Turret", nullptr, glm::vec3(0.0f, 1.0f, 7.0f));
    turret.SetTag("Turet");
    auto& zone = turret.AddComponent<engine::SphereCollider>();
    zone.SetRadius(2.0f);
    zone.SetTrigger(true);
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    tmpl.GetComponent<game::EnemyMove>()->speed = 4.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 14.0f), &tmpl);
    auto& move = *enemy.GetComponent<game::EnemyMove>();

    const int touched = arena.FramesUntil([&] { return move.player.GetObject() == &turret; }, 240);
    ASSERT_GT(touched, 0);
    // The real player is kept in tempPlayer while the turret is the target; it is what the enemy
    // goes back to later.
    EXPECT_EQ(move.tempPlayer.GetObject(), arena.Scene().FindWithTag("Player"));
    // Striking the turret does not hurt the player.
    arena.Seconds(3.0f);
    EXPECT_FLOAT_EQ(bar.FillAmount(), 1.0f);
    EXPECT_LT(glm::distance(enemy.GetTransform().Position(), turret.GetTransform().Position()), 4.0f);

    arena.Scene().Destroy(turret);
    arena.Frames(2);
    EXPECT_EQ(move.player.GetObject(), move.tempPlayer.GetObject());
}

TEST(EnemyMove, MineStunHoldsTheEnemyStillForFiveSeconds)
{
    Arena arena;
    engine::Image& bar = arena.HealthBar();
    arena.Player();
    engine::SceneObject& enemy = StandingEnemy(arena, glm::vec3(0.0f, 1.0f, 3.0f));
    auto& move = *enemy.GetComponent<game::EnemyMove>();
    // Given its speed back, so that standing still is due to the stun and not to a speed of 0.
    move.speed = 5.0f;
    engine::Animator& animator = AnimatorOf(enemy);
    move.Stan();
    EXPECT_TRUE(move.isStaned);
    EXPECT_TRUE(Marker(enemy).ActiveSelf());
    EXPECT_FALSE(animator.GetBool("isRun"));

    // A second stun within the five seconds does not extend the first.
    arena.Seconds(3.0f);
    move.Stan();
    const glm::vec3 held = enemy.GetTransform().Position();
    // 4.9 s after the first stun. Had the second restarted the count, the stun would last until 8
    // s and the checks at 5.1 s would fail.
    arena.Seconds(1.9f);
    EXPECT_TRUE(move.isStaned);
    EXPECT_FLOAT_EQ(bar.FillAmount(), 1.0f) << "no strike while stunned";
    EXPECT_NEAR(glm::distance(enemy.GetTransform().Position(), held), 0.0f, 0.02f);
    EXPECT_NEAR(glm::length(enemy.GetComponent<engine::RigidBody>()->Velocity()), 0.0f, 0.02f);

    arena.Seconds(0.2f);
    EXPECT_FALSE(move.isStaned);
    EXPECT_FALSE(Marker(enemy).ActiveSelf());
    // Its cooldown ran out long ago: it strikes at once.
    EXPECT_LT(bar.FillAmount(), 1.0f);
}

TEST(StanEnemy, BrickStunSwitchesOffMovementAndTheBodyDrifts)
{
    Arena arena(false);
    // Far ahead in +z, so the enemy is running straight and at full speed, outside strike range,
    // when the stun comes.
    engine::SceneObject& player = arena.Player(glm::vec3(0.0f, 1.0f, 40.0f));
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    tmpl.GetComponent<engine::RigidBody>()->useGravity = false;
    tmpl.GetComponent<game::EnemyMove>()->speed = 6.0f;
    tmpl.AddComponent<game::StanEnemy>();
    // A gun on an enemy aims at the enemy itself; keep it from turning the body.
    tmpl.AddComponent<game::Shooting>().rotSpeed = 0.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 0.0f), &tmpl);
    auto& move = *enemy.GetComponent<game::EnemyMove>();
    auto& gun = *enemy.GetComponent<game::Shooting>();
    arena.Seconds(0.5f);

    enemy.GetComponent<game::StanEnemy>()->Stan();
    EXPECT_FALSE(move.Enabled());
    EXPECT_FALSE(gun.Enabled());
    // The player steps aside: a stunned enemy neither turns nor brakes.
    player.GetTransform().SetPosition(glm::vec3(30.0f, 1.0f, 0.0f));
    const glm::quat facing = enemy.GetTransform().Rotation();
    const float z = enemy.GetTransform().Position().z;
    arena.Seconds(1.0f);
    EXPECT_EQ(enemy.GetTransform().Rotation(), facing);
    EXPECT_NEAR(enemy.GetTransform().Position().z - z, 6.0f, 0.2f);

    arena.Seconds(2.1f);
    EXPECT_TRUE(move.Enabled());
    EXPECT_TRUE(gun.Enabled());
    arena.Seconds(0.5f);
    EXPECT_GT(engine::YawOf(enemy.GetTransform().Rotation()), 10.0f) << "turning to the player again";
}

TEST(StanEnemy, EnemyThatDiedDuringTheStunKeepsItsGunOff)
{
    Arena arena;
    arena.Player(glm::vec3(0.0f, 1.0f, 20.0f));
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    tmpl.AddComponent<game::StanEnemy>();
    // A gun on an enemy aims at the enemy itself; keep it from turning the body.
    tmpl.AddComponent<game::Shooting>().rotSpeed = 0.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 0.0f), &tmpl);
    arena.Frame();
    enemy.GetComponent<game::StanEnemy>()->Stan();
    arena.Seconds(1.0f);
    // Killed one second into the stun; the death switches the gun off, and the end of the stun
    // must not undo that.
    enemy.GetComponent<game::EnemyMove>()->DamageEnemy(5.0f);
    // 3.5 s after the stun it has run out: movement is on again while the gun stays off.
    arena.Seconds(2.5f);
    EXPECT_TRUE(enemy.GetComponent<game::EnemyMove>()->Enabled());
    EXPECT_FALSE(enemy.GetComponent<game::Shooting>()->Enabled());
}

TEST(EnemyMove, DeathSequenceAndItsTimings)
{
    Arena arena;
    game::SpawnGem& gems = arena.Gems();
    (void)gems;
    engine::Image& bar = arena.HealthBar();
    arena.Player(glm::vec3(0.0f, 1.0f, -3.0f));
    engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 1.0f);
    // A gun on an enemy aims at the enemy itself; keep it from turning the body.
    tmpl.AddComponent<game::Shooting>().rotSpeed = 0.0f;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 0.0f), &tmpl);
    auto& move = *enemy.GetComponent<game::EnemyMove>();
    move.speed = 0.0f;
    arena.Frame();
    // Switched on by hand, so that finding it off after the death shows that dying hides it.
    Marker(enemy).SetActive(true);
    arena.Seconds(0.5f);
    // The first strike has landed by now, so a later change of the bar could come from the corpse
    // alone.
    const float barBefore = bar.FillAmount();

    move.DamageEnemy(0.4f);
    EXPECT_FALSE(move.isDeath);
    EXPECT_EQ(arena.GemCount(), 0u);
    // 0.4 and 0.6 use up the health of 1 exactly: reaching zero is enough to die.
    move.DamageEnemy(0.6f);
    EXPECT_TRUE(move.isDeath);
    EXPECT_EQ(arena.GemCount(), 1u);
    EXPECT_TRUE(AnimatorOf(enemy).GetTrigger("Death"));
    EXPECT_TRUE(enemy.GetComponent<engine::CapsuleCollider>()->IsTrigger());
    EXPECT_TRUE(enemy.GetComponent<engine::RigidBody>()->IsKinematic());
    EXPECT_FALSE(enemy.GetComponent<game::Shooting>()->Enabled());
    EXPECT_FALSE(Marker(enemy).ActiveSelf());
    EXPECT_EQ(enemy.Tag(), "DeadEnemy");

    // A corpse is hit once only: no second gem.
    move.DamageEnemy(1.0f);
    EXPECT_EQ(arena.GemCount(), 1u);

    const float y = enemy.GetTransform().LocalPosition().y;
    const glm::quat facing = enemy.GetTransform().Rotation();
    // Kept as a reference that can be asked whether the object still exists; enemy itself must not
    // be used after the destruction.
    const engine::ObjectRef corpse = enemy;
    arena.Seconds(1.9f);
    EXPECT_NEAR(enemy.GetTransform().LocalPosition().y, y, 1e-4f) << "lies still for two seconds";
    // 4.5 s after death, halfway between the 2 s of lying still and the end at 7 s, so the sinking
    // must have begun and not be finished.
    arena.Seconds(2.6f);
    const float midway = enemy.GetTransform().LocalPosition().y;
    EXPECT_LT(midway, y - 0.2f);
    EXPECT_GT(midway, y - 1.8f);
    // 6.95 s after death: the corpse has sunk close to the full 2 units and is destroyed within
    // the next 0.1 s.
    arena.Seconds(2.45f);
    ASSERT_NE(corpse.Get(), nullptr) << "still live just before 7 seconds";
    EXPECT_NEAR(enemy.GetTransform().LocalPosition().y, y - 2.0f, 0.05f);
    EXPECT_EQ(enemy.GetTransform().Rotation(), facing) << "a corpse does not turn";
    EXPECT_FLOAT_EQ(bar.FillAmount(), barBefore) << "nor strike";
    arena.Seconds(0.1f);
    EXPECT_EQ(corpse.Get(), nullptr);
}

namespace {

struct LineCase {
    const char* label;
    glm::vec3 player;
    bool wall;
    bool fires;
};

class EnemyShootingLine : public ::testing::TestWithParam<LineCase> {};

/// Counts bullets the first frame each is seen.
struct BulletCounter {
    // Index and generation together tell a new bullet from an earlier one that used the same
    // index.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    void Look(const Arena& arena)
    {
        for (game::Bullet* b : arena.Bullets()) {
            seen.insert({b->Id().index, b->Id().generation});
        }
    }
};

// Looks once after each frame, so a bullet created and destroyed within one frame is not counted.
size_t CountShots(Arena& arena, int frames)
{
    BulletCounter counter;
    for (int i = 0; i < frames; ++i) {
        arena.Frame();
        counter.Look(arena);
    }
    return counter.seen.size();
}

// Places the muzzle 0.6 in front of the host along +z, so the host is expected to face that way.
// The host is switched off while the gun is added and filled in, and on again last, so the gun
// starts with its muzzle and bullet set.
game::EnemyShooting& Shooter(Arena& arena, engine::SceneObject& host)
{
    engine::SceneObject& muzzle =
        arena.Object("Muzzle", &host, host.GetTransform().Position() + glm::vec3(0.0f, 0.0f, 0.6f));
    host.SetActive(false);
    auto& gun = host.AddComponent<game::EnemyShooting>();
    gun.spawnPoint = muzzle;
    gun.bullet = arena.BulletTemplate(false, 0.0f);
    host.SetActive(true);
    return gun;
}

} // namespace

TEST_P(EnemyShootingLine, FiresEveryEightTenthsWhenThePlayerIsInLineWithinSix)
{
    const LineCase& c = GetParam();
    Arena arena;
    arena.HealthBar();
    arena.Player(c.player);
    if (c.wall) {
        // The box covers z from 2.4 to 2.6, between the muzzle at 0.6 and the player at 5.
        arena.Object("Wall", nullptr, glm::vec3(0.0f, 1.0f, 2.5f))
            .AddComponent<engine::BoxCollider>()
            .SetSize(glm::vec3(3.0f, 3.0f, 0.2f));
    }
    engine::SceneObject& host = arena.Object("Shooter", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    Shooter(arena, host);
    // Shots at 0.8+ and 1.6+ seconds.
    EXPECT_EQ(CountShots(arena, 120), c.fires ? 2u : 0u);
}

// The player's capsule has radius 0.5 and the ray reaches z = 6.6: at 7.5 the front is at 7.0, too
// far, and at x = 2 the side is still 1.5 off the line.
INSTANTIATE_TEST_SUITE_P(Lines, EnemyShootingLine,
                         ::testing::Values(LineCase{"InLine", {0.0f, 1.0f, 5.0f}, false, true},
                                           LineCase{"TooFar", {0.0f, 1.0f, 7.5f}, false, false},
                                           LineCase{"OffTheLine", {2.0f, 1.0f, 4.0f}, false, false},
                                           LineCase{"BehindAWall", {0.0f, 1.0f, 5.0f}, true, false}),
                         [](const auto& p) { return std::string(p.param.label); });

namespace {

// The shooter of these cases stands at the origin with its muzzle at
// (0, 1, 0.6) facing +z: its ray reaches z = 6.6.
struct ReachCase {
    const char* label;
    void (*place)(Arena& arena);
    bool fires;
};

class EnemyShootingReach : public ::testing::TestWithParam<ReachCase> {};

} // namespace

TEST_P(EnemyShootingReach, FiresWheneverTheRayCanFindThePlayer)
{
    const ReachCase& c = GetParam();
    Arena arena;
    arena.HealthBar();
    c.place(arena);
    engine::SceneObject& host = arena.Object("Shooter", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    Shooter(arena, host);
    EXPECT_EQ(CountShots(arena, 120), c.fires ? 2u : 0u);
}

// The two capsules beside the line bracket the radius of 0.5: at x = 0.45 the ray still cuts the
// shape, at 0.55 it misses.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EnemyShootingReach,
    ::testing::Values(
        // The capsule's front at 6.55 although its centre is 6.45 from the muzzle.
        ReachCase{"CapsuleFrontJustInReach", [](Arena& a) { a.Player(glm::vec3(0.0f, 1.0f, 7.05f)); }, true},
        ReachCase{"CapsuleGrazedBesideTheLine", [](Arena& a) { a.Player(glm::vec3(0.45f, 1.0f, 4.0f)); }, true},
        ReachCase{"CapsuleJustBesideTheLine", [](Arena& a) { a.Player(glm::vec3(0.55f, 1.0f, 4.0f)); }, false},
        // Three times as wide: its front at 6.3.
        ReachCase{"ScaledUpPlayer",
                  [](Arena& a) { a.Player(glm::vec3(0.0f, 1.0f, 7.8f)).GetTransform().SetLocalScale(glm::vec3(3.0f)); },
                  true},
        // The shape's centre set 2 units towards the shooter: its front at 6.1.
        ReachCase{"ShapeSetForward",
                  [](Arena& a) {
                      a.Player(glm::vec3(0.0f, 1.0f, 8.6f))
                          .GetComponent<engine::CapsuleCollider>()
                          ->SetCentre(glm::vec3(0.0f, 0.0f, -2.0f));
                  },
                  true},
        // The player far off, its body's second collider (on a child) in line.
        ReachCase{"BodyColliderOnAChild",
                  [](Arena& a) {
                      // The body itself has its front at 8.5, out of reach, so a shot can come
                      // from the child's box alone.
                      engine::SceneObject& player = a.Player(glm::vec3(0.0f, 1.0f, 9.0f));
                      a.Object("Shield", &player, glm::vec3(0.0f, 1.0f, 5.0f)).AddComponent<engine::BoxCollider>();
                  },
                  true},
        // A child's trigger on the layer muzzle rays look past does not count.
        ReachCase{"ChildOnTheIgnoredLayer",
                  [](Arena& a) {
                      engine::SceneObject& player = a.Player(glm::vec3(0.0f, 1.0f, 9.0f));
                      auto& magnet = a.Object("Magnet", &player, glm::vec3(0.0f, 1.0f, 5.0f)).AddComponent<engine::SphereCollider>();
                      // Radius 3 around z = 5 crosses the line from z = 2 to 8, so distance is not
                      // what keeps the gun quiet.
                      magnet.SetRadius(3.0f);
                      magnet.SetTrigger(true);
                      magnet.SetLayers(game::aiming::kRayIgnoredLayer, game::aiming::kRayIgnoredLayer);
                  },
                  false},
        // Something tagged "Player" without a body: its own collider is what is hit.
        ReachCase{"StaticPlayer",
                  [](Arena& a) {
                      engine::SceneObject& post = a.Object("Post", nullptr, glm::vec3(0.0f, 1.0f, 4.0f));
                      post.SetTag("Player");
                      post.AddComponent<engine::SphereCollider>();
                  },
                  true},
        // The player the gun knows stands aside; another one is in line.
        ReachCase{"SecondPlayerInLine",
                  [](Arena& a) {
                      a.Player(glm::vec3(5.0f, 1.0f, 0.0f));
                      a.Player(glm::vec3(0.0f, 1.0f, 4.0f));
                  },
                  true}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(EnemyShooting, DeadEnemyStillFiresAlongItsFrozenFacing)
{
    Arena arena;
    arena.HealthBar();
    arena.Player(glm::vec3(0.0f, 1.0f, 5.0f));
    engine::SceneObject& enemy = StandingEnemy(arena, glm::vec3(0.0f, 1.0f, 0.0f));
    Shooter(arena, enemy);
    arena.Frame();
    enemy.GetComponent<game::EnemyMove>()->DamageEnemy(1.0f);
    // The 120 frames are the two seconds in which a corpse lies still, so the muzzle stays level
    // with the player while both shots go off.
    EXPECT_EQ(CountShots(arena, 120), 2u);
}

TEST(EnemyShooting, WithoutItsPlayerTheBulletIsDestroyedAtOnce)
{
    Arena arena;
    engine::SceneObject& first = arena.Player(glm::vec3(0.0f, 1.0f, 30.0f));
    engine::SceneObject& host = arena.Object("Shooter", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    Shooter(arena, host);
    arena.Frame();
    // The player it knew is gone; something else tagged "Player" stands in line.
    arena.Scene().Destroy(first);
    arena.Frame();
    arena.Player(glm::vec3(0.0f, 1.0f, 4.0f));
    // Zero shots are seen because a bullet destroyed in the frame it was made is gone before the
    // count looks.
    EXPECT_EQ(CountShots(arena, 120), 0u);
}
