/*
 * Fires a bullet at one kind of target per case and compares three results: whether the bullet is
 * gone, what the enemy or boss lost, and what the player's health bar lost. Each table row picks
 * the target, player level and bullet owner; the test body builds that target, records its health,
 * launches a clone of the bullet template and lets half a second pass. The health must be read
 * after the target is set up and before the shot, or the difference would cover more than the
 * bullet.
 */
#include "support/EnemyFixtures.h"

#include "Scripts/BossMove.h"
#include "Scripts/Bullet.h"
#include "Scripts/EnemyMove.h"

#include <gtest/gtest.h>

#include <string>

using enemytest::Arena;

namespace {

enum class Target { EnemyMove, Boss, BareEnemy, Tagged, Player, Corpse };

struct RouteCase {
    const char* label;
    Target target;
    // Applied only to BareEnemy and Tagged targets; the other kinds get their tag from their own
    // setup, so for them it just documents the row.
    const char* tag;
    int playerLevel;
    bool isPlayerBullet;
    bool bulletRemoved;
    float enemyLoss;  // health taken from an enemy or boss
    float playerLoss; // taken from the player's bar
};

class BulletRouting : public ::testing::TestWithParam<RouteCase> {};

constexpr float kDamage = 1.5f;

} // namespace

// A real bullet flies into a real target; what happens depends on the
// target's tag, and for enemies on the player level.
TEST_P(BulletRouting, ContactRoutesDamageByTagAndPlayerLevel)
{
    const RouteCase& c = GetParam();
    Arena arena;
    arena.PlayerLevel(c.playerLevel);
    engine::Image& bar = arena.HealthBar();
    const glm::vec3 at(0.0f, 1.0f, 0.0f);

    game::EnemyMove* enemy = nullptr;
    game::BossMove* boss = nullptr;
    switch (c.target) {
    case Target::EnemyMove: {
        engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 10.0f);
        tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
        enemy = arena.Enemy(at, &tmpl).GetComponent<game::EnemyMove>();
        break;
    }
    case Target::Corpse: {
        engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 1.0f);
        tmpl.GetComponent<game::EnemyMove>()->speed = 0.0f;
        enemy = arena.Enemy(at, &tmpl).GetComponent<game::EnemyMove>();
        arena.Frame();
        // One damage against one health kills it before the baseline is read, so the expected loss
        // of 0 covers the bullet alone.
        enemy->DamageEnemy(1.0f);
        break;
    }
    case Target::Boss: {
        engine::SceneObject& b = arena.Object("Boss", nullptr, at);
        // Kept inactive until the tag, body, collider and zero speed are in place, so the boss
        // wakes complete and stays in the line of fire.
        b.SetActive(false);
        b.SetTag("Enemy");
        b.AddComponent<engine::RigidBody>().isKinematic = true;
        b.AddComponent<engine::CapsuleCollider>();
        boss = &b.AddComponent<game::BossMove>();
        boss->speed = 0.0f;
        b.SetActive(true);
        break;
    }
    case Target::BareEnemy:
    case Target::Tagged: arena.Dummy(at, "Target", c.tag); break;
    case Target::Player: arena.Player(at); break;
    }
    arena.Frame();
    const float enemyBefore = enemy != nullptr ? enemy->tempHealth : boss != nullptr ? boss->enemyHealth : 0.0f;

    engine::SceneObject& tmpl = arena.BulletTemplate(c.isPlayerBullet, kDamage);
    engine::SceneObject& shot = arena.Scene().Clone(tmpl, glm::vec3(0.0f, 1.0f, -2.0f), enemytest::kNoRotation);
    // Two units at 20 per second take 0.1 seconds, well inside the half second allowed.
    shot.GetComponent<engine::RigidBody>()->SetVelocity(glm::vec3(0.0f, 0.0f, 20.0f));
    // A destroyed bullet would leave the plain reference dangling; this handle reads null instead.
    const engine::ObjectRef bullet = shot;
    arena.Seconds(0.5f);

    EXPECT_EQ(bullet.Get() == nullptr, c.bulletRemoved);
    if (enemy != nullptr) {
        EXPECT_NEAR(enemyBefore - enemy->tempHealth, c.enemyLoss, 1e-5f);
    }
    if (boss != nullptr) {
        EXPECT_NEAR(enemyBefore - boss->enemyHealth, c.enemyLoss, 1e-5f);
    }
    EXPECT_NEAR(1.0f - bar.FillAmount(), c.playerLoss, 1e-5f);
}

// Levels 13 and 14 sit on either side of the point where bullets start to pass through enemies.
// The Untagged row uses level 20 to show that a high level does not spare the bullet there. The
// player row expects 0.05 although the bullet carries 1.5, so the loss does not follow the
// bullet's damage.
INSTANTIATE_TEST_SUITE_P(
    Routes, BulletRouting,
    ::testing::Values(
        RouteCase{"EnemyStopsTheBulletUpToLevel13", Target::EnemyMove, "Enemy", 13, true, true, kDamage, 0.0f},
        RouteCase{"EnemyLetsItPassFromLevel14", Target::EnemyMove, "Enemy", 14, true, false, kDamage, 0.0f},
        RouteCase{"EnemysOwnBulletsPierceToo", Target::EnemyMove, "Enemy", 20, false, false, kDamage, 0.0f},
        RouteCase{"BossTakesTheBulletsDamage", Target::Boss, "Enemy", 1, true, true, kDamage, 0.0f},
        RouteCase{"EnemyWithNeitherTakesNothing", Target::BareEnemy, "Enemy", 1, true, true, 0.0f, 0.0f},
        RouteCase{"PlayerTakesAFixedAmountAndTheBulletStays", Target::Player, "Player", 1, false, false, 0.0f, 0.05f},
        RouteCase{"TurretRemovesEnemyBullets", Target::Tagged, "Turet", 1, false, true, 0.0f, 0.0f},
        RouteCase{"TurretRemovesPlayerBullets", Target::Tagged, "Turet", 1, true, true, 0.0f, 0.0f},
        RouteCase{"UntaggedRemovesIt", Target::Tagged, "Untagged", 20, true, true, 0.0f, 0.0f},
        RouteCase{"GroundKeepsIt", Target::Tagged, "Ground", 1, true, false, 0.0f, 0.0f},
        RouteCase{"TowerKeepsIt", Target::Tagged, "Tower", 1, true, false, 0.0f, 0.0f},
        RouteCase{"SupportKeepsIt", Target::Tagged, "Support", 1, true, false, 0.0f, 0.0f},
        RouteCase{"SolidDeadEnemyKeepsIt", Target::Tagged, "DeadEnemy", 1, true, false, 0.0f, 0.0f},
        RouteCase{"CorpseIsPassedThrough", Target::Corpse, "DeadEnemy", 1, true, false, 0.0f, 0.0f}),
    [](const auto& p) { return std::string(p.param.label); });
