/*
 * Sends a moving body into a motionless player for half a second, then reads how full the health
 * bar is. The cases come from a table of tag, components and expected fill, so a new situation
 * needs a row and no new code. The bar starts full at 1.0, and one run of the test covers one row.
 */
#include "support/BattleFixtures.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/Health.h"

#include <gtest/gtest.h>

namespace {

struct TouchCase {
    const char* name;
    const char* tag;
    bool enemyMove;
    bool kamikaze;
    // Fill of the bar after the run: 0.92 means the touch took 0.08 of a full bar, 1.0 means it
    // took nothing.
    float barAfter;
};

class HealthTouch : public ::testing::TestWithParam<TouchCase> {};

// An enemy body pushed into the player: only a live ordinary enemy hurts.
TEST_P(HealthTouch, EnemyBumpingIntoThePlayerHurtsUnlessItExplodesOnItsOwn)
{
    const TouchCase& c = GetParam();
    GameTestContext ctx;
    battletest::HealthHud hud = battletest::Health(ctx, 1.0f);

    engine::SceneObject& player = ctx.Object("Player", nullptr, glm::vec3(0.0f, 1.0f, 0.0f));
    player.SetTag("Player");
    auto& playerBody = player.AddComponent<engine::RigidBody>();
    playerBody.useGravity = false;
    playerBody.isKinematic = true;
    player.AddComponent<engine::CapsuleCollider>();
    player.AddComponent<game::Health>();

    engine::SceneObject& enemy = ctx.Object("Enemy", nullptr, glm::vec3(0.0f, 1.0f, 3.0f));
    enemy.SetTag(c.tag);
    auto& enemyBody = enemy.AddComponent<engine::RigidBody>();
    enemyBody.useGravity = false;
    enemy.AddComponent<engine::CapsuleCollider>();
    if (c.enemyMove) {
        // Its own strikes stay out of the way: only the touch is measured.
        auto& move = enemy.AddComponent<game::EnemyMove>();
        move.isKamikaze = c.kamikaze;
        move.SetEnabled(false);
    }
    // At 6 units a second, half a second covers the 3 units between the two centres, so the bodies
    // meet before the bar is read.
    enemyBody.SetVelocity(glm::vec3(0.0f, 0.0f, -6.0f));
    ctx.Seconds(0.5f);
    EXPECT_NEAR(hud.bar->FillAmount(), c.barAfter, 1e-5f);
}

// The last three rows differ from the first in one field apiece, so a failing row names the
// condition that broke.
INSTANTIATE_TEST_SUITE_P(Health, HealthTouch,
                         ::testing::Values(TouchCase{"OrdinaryEnemy", "Enemy", true, false, 0.92f},
                                           TouchCase{"Kamikaze", "Enemy", true, true, 1.0f},
                                           TouchCase{"TaggedWithoutEnemyMove", "Enemy", false, false, 1.0f},
                                           TouchCase{"DyingEnemy", "DeadEnemy", true, false, 1.0f}),
                         [](const ::testing::TestParamInfo<TouchCase>& param) { return std::string(param.param.name); });

} // namespace
