/*
 * Checks how turrets lose health and are destroyed, how enemies are drawn to them and leave again,
 * how long a tower stands, and how a bar in the world follows its meter. Damage is applied
 * directly in some tests and arrives through bullets or enemy strikes in others; the loss is then
 * read as 1 minus the turret's health, since it starts at 1. Destruction is seen through an
 * ObjectRef turning false, after which references into the turret must not be used.
 */
#include "support/AlliesFixtures.h"

#include "Scripts/WorldBar.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

using alliestest::Allies;
using alliestest::kNoRotation;

namespace {

// `hitsToDestroy` includes the last, destroying hit.
struct HitCountCase {
    const char* label;
    float damage;
    int hitsToDestroy;
};

class TuretHits : public ::testing::TestWithParam<HitCountCase> {};

} // namespace

// Single precision decides the count: nineteen strikes of 0.05 leave
// 0.0499998, sixteen blasts of 0.06 leave 0.04.
TEST_P(TuretHits, DefaultHealthTakesThisManyHitsAndEveryHitShows)
{
    const HitCountCase& c = GetParam();
    Allies arena;
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f));
    const engine::ObjectRef ref = turret.Object();
    // These three references point into the turret and its parts, so they are good only while
    // `ref` holds; the loop asserts that before it reads them.
    engine::ParticleEffect& lights = *turret.lights.Get();
    engine::SceneObject& hit = lights.Object();
    engine::Image& bar = *turret.health.Get();

    // Deals all hits but the last, which follows after the loop. For 0.05 that is 19 survived hits
    // and a twentieth that destroys.
    for (int i = 1; i < c.hitsToDestroy; ++i) {
        // Switched off before each hit, so that every hit has to show the effect by itself and not
        // profit from the one before.
        hit.SetActive(false);
        turret.TuretDamage(c.damage);
        arena.Frame();
        ASSERT_TRUE(ref) << "destroyed by hit " << i;
        EXPECT_TRUE(hit.ActiveSelf());
        EXPECT_TRUE(lights.IsPlaying());
        EXPECT_FLOAT_EQ(bar.FillAmount(), turret.enemyHealth / turret.maxEnemyHealth);
    }
    EXPECT_GT(turret.enemyHealth, 0.0f);
    turret.TuretDamage(c.damage);
    arena.Frame();
    EXPECT_FALSE(ref);
}

INSTANTIATE_TEST_SUITE_P(Hits, TuretHits,
                         ::testing::Values(HitCountCase{"EnemyStrikes", 0.05f, 20}, HitCountCase{"KamikazeBlasts", 0.06f, 17}),
                         [](const auto& p) { return std::string(p.param.label); });

// Uses a full health other than 1, which would hide a bar that shows the bare value: 2 - 0.5 =
// 1.5, and 1.5 / 2 = 0.75.
TEST(TuretHealth, TheBarShowsHealthAgainstItsFullHealth)
{
    Allies arena;
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f));
    turret.enemyHealth = 2.0f;
    turret.maxEnemyHealth = 2.0f;
    turret.TuretDamage(0.5f);
    EXPECT_FLOAT_EQ(turret.health.Get()->FillAmount(), 0.75f);
}

namespace {

// `loss` is the health one bullet takes from the turret.
struct BulletCase {
    const char* label;
    bool isPlayer;
    float loss;
};

class TuretBullets : public ::testing::TestWithParam<BulletCase> {};

} // namespace

TEST_P(TuretBullets, EnemyBulletsWearItDownAndPlayerBulletsOnlyVanish)
{
    const BulletCase& c = GetParam();
    Allies arena;
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f, 0.0f, 0.0f), 0.5f);
    engine::SceneObject& shot =
        arena.Scene().Clone(arena.BulletTemplate(c.isPlayer, 3.0f), glm::vec3(0.0f, 1.0f, -3.0f), kNoRotation);
    // The bullet starts 3 units away and flies at 20 units a second, so it arrives within 0.15 s;
    // half a second leaves ample room.
    shot.GetComponent<engine::RigidBody>()->SetVelocity(glm::vec3(0.0f, 0.0f, 20.0f));
    const engine::ObjectRef bullet = shot;
    arena.Seconds(0.5f);

    EXPECT_FALSE(bullet);
    EXPECT_NEAR(1.0f - turret.enemyHealth, c.loss, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Sides, TuretBullets,
                         ::testing::Values(BulletCase{"EnemyBullet", false, 0.05f}, BulletCase{"PlayerBullet", true, 0.0f}),
                         [](const auto& p) { return std::string(p.param.label); });

namespace {

// The kamikaze row expects a loss of 0, while the strike's timer must run just as for an ordinary
// enemy.
struct StrikeCase {
    const char* label;
    bool isKamikaze;
    float lossPerStrike;
};

class TuretStrikes : public ::testing::TestWithParam<StrikeCase> {};

} // namespace

// An enemy drawn by the zone strikes the turret every 3 seconds; a kamikaze
// plays the strike but only its blast would hurt.
TEST_P(TuretStrikes, DrawnEnemiesStrikeTheTurretEveryThreeSeconds)
{
    const StrikeCase& c = GetParam();
    Allies arena;
    // Must still be full at the end: strikes on the turret must not drain this bar as well.
    engine::Image& bar = arena.HealthBar();
    arena.Player(glm::vec3(0.0f, 1.0f, -20.0f));
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f, 0.0f, 0.0f), 3.0f);
    // The turret stands between the enemy and the player; the enemy stops at its box.
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    auto& move = *tmpl.GetComponent<game::EnemyMove>();
    move.speed = 3.0f;
    move.isKamikaze = c.isKamikaze;
    engine::SceneObject& enemy = arena.Enemy(glm::vec3(0.0f, 1.0f, 6.0f), &tmpl);
    enemy.GetTransform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    auto& live = *enemy.GetComponent<game::EnemyMove>();

    // The enemy's `player` field holds its current target, so the draw shows as that field
    // changing to the turret.
    ASSERT_GT(arena.FramesUntil([&] { return live.player.GetObject() == &turret.Object(); }, 120), 0);
    // The timer standing above 2.9 marks a strike that has just happened, as the next check
    // confirms with exactly one strike's loss.
    const int first = arena.FramesUntil([&] { return live.timer > 2.9f; }, 240);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(1.0f - turret.enemyHealth, c.lossPerStrike, 1e-6f);
    // Two more strikes fall due 3 s and 6 s after the first. The extra 0.05 s takes in the last of
    // them, making three in all: 3 x 0.05 = 0.15.
    arena.Seconds(6.05f);
    EXPECT_NEAR(1.0f - turret.enemyHealth, 3.0f * c.lossPerStrike, 1e-5f);
    EXPECT_FLOAT_EQ(bar.FillAmount(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Strikers, TuretStrikes,
                         ::testing::Values(StrikeCase{"OrdinaryEnemy", false, 0.05f}, StrikeCase{"Kamikaze", true, 0.0f}),
                         [](const auto& p) { return std::string(p.param.label); });

// Several enemies gather on the turret and strike it down; from their next
// frame they run at the player again.
TEST(TuretHealth, EnemiesThatDestroyedItGoBackToThePlayer)
{
    Allies arena;
    engine::SceneObject& player = arena.Player(glm::vec3(0.0f, 1.0f, -25.0f));
    game::TuretHealth& turret = arena.Turret(glm::vec3(0.0f, 0.0f, 0.0f), 4.0f);
    // Low enough for two strikes of 0.05 to finish the turret soon after the crowd arrives.
    turret.enemyHealth = 0.1f;
    const engine::ObjectRef ref = turret.Object();
    engine::SceneObject& tmpl = arena.EnemyTemplate();
    tmpl.GetComponent<game::EnemyMove>()->speed = 3.0f;
    std::vector<game::EnemyMove*> crowd;
    for (float x : {-1.5f, 0.0f, 1.5f}) {
        engine::SceneObject& e = arena.Enemy(glm::vec3(x, 1.0f, 6.0f), &tmpl);
        e.GetTransform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        crowd.push_back(e.GetComponent<game::EnemyMove>());
    }
    // Waits until all three aim at the turret at the same moment; otherwise an enemy that had
    // never left the player would pass the later check for nothing.
    ASSERT_GT(arena.FramesUntil([&] {
        for (game::EnemyMove* e : crowd) {
            if (e->player.GetObject() != &turret.Object()) {
                return false;
            }
        }
        return true;
    }, 180), 0);

    ASSERT_GT(arena.FramesUntil([&] { return !ref; }, 600), 0);
    arena.Frame();
    for (game::EnemyMove* e : crowd) {
        EXPECT_EQ(e->player.GetObject(), &player);
    }
    // Gives the enemies time to turn. The middle one stands at x = 0 with the player straight down
    // -z, so its forward vector should be almost (0, 0, -1).
    arena.Seconds(0.5f);
    const glm::vec3 heading = crowd[1]->GetTransform().Forward();
    EXPECT_LT(heading.z, -0.9f);
}

namespace {

// `pauseAt` must be 0 when there is no pause, because the test subtracts it from the remaining
// time in either case.
struct TowerCase {
    const char* label;
    float pauseAt;
    float pauseLength;
};

class TowerLife : public ::testing::TestWithParam<TowerCase> {};

} // namespace

// Brackets 60 s of play with checks at 59.9 s and 60.05 s. In PausedAtThirty 30 s are played, 20 s
// pass with time stopped, and 29.9 s more are played before the first check, so a clock that ran
// through the pause would fail it.
TEST_P(TowerLife, StandsSixtySecondsOfPlayFromItsFirstFrame)
{
    const TowerCase& c = GetParam();
    Allies arena;
    engine::SceneObject& tower = arena.Object("Tower");
    tower.SetTag("Tower");
    tower.AddComponent<game::TowerDisable>();
    const engine::ObjectRef ref = tower;
    if (c.pauseLength > 0.0f) {
        arena.Seconds(c.pauseAt);
        arena.Scene().SetTimeScale(0.0f);
        arena.Seconds(c.pauseLength);
        arena.Scene().SetTimeScale(1.0f);
    }
    arena.Seconds(59.9f - c.pauseAt);
    EXPECT_TRUE(ref);
    arena.Seconds(0.15f);
    EXPECT_FALSE(ref);
}

INSTANTIATE_TEST_SUITE_P(Pauses, TowerLife,
                         ::testing::Values(TowerCase{"Unpaused", 0.0f, 0.0f}, TowerCase{"PausedAtThirty", 30.0f, 20.0f}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(WorldBar, ShrinksTowardsItsLeftEndAsTheMeterEmpties)
{
    Allies arena;
    engine::SceneObject& holder = arena.Object("Bar", nullptr, glm::vec3(0.0f, 3.0f, 0.0f));
    auto& meter = holder.AddComponent<engine::Image>();
    meter.SetFillAmount(1.0f);
    // Placed exactly where its parent is, so its local position starts at 0 and the x read at the
    // end is the bar's own shift.
    engine::SceneObject& fill = arena.Object("Fill", &holder, glm::vec3(0.0f, 3.0f, 0.0f));
    // Switched off while the meter and width are set, so the bar does not start without them.
    fill.SetActive(false);
    auto& bar = fill.AddComponent<game::WorldBar>();
    bar.meter = &meter;
    bar.width = 2.0f;
    fill.SetActive(true);
    arena.Frame();
    EXPECT_FLOAT_EQ(fill.GetTransform().LocalScale().x, 1.0f);

    meter.SetFillAmount(0.25f);
    // The bar follows its meter when a frame runs, not at the moment the meter is set.
    arena.Frame();
    EXPECT_FLOAT_EQ(fill.GetTransform().LocalScale().x, 0.25f);
    // The left end stays at -1: the centre moves to -1 + 0.25.
    EXPECT_FLOAT_EQ(fill.GetTransform().LocalPosition().x, -0.75f);
}
