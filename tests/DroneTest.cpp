/*
 * Checks a companion drone by picking its upgrade repeatedly and by running frames and reading
 * where it flies. The first pick switches the drone on and later picks double its gun's damage,
 * while the end of a battle goes back to the starting damage the gun recorded. Picks and frames
 * have to be interleaved, because that record is made when the gun first runs. In flight the drone
 * closes a share of the gap to a point beside the player, and the share grows with frame time and
 * distance.
 */
#include "support/WeaponFixtures.h"

#include "Scripts/DroneShooting.h"
#include "Scripts/DroneTranslate.h"
#include "Scripts/UpgradeScreen/DroneUpgrade.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace weapontest;

namespace {

constexpr float kTol = 1e-5f;

TEST(DroneUpgrade, DamageDoublesOverPicksAndEveryBattleStartsAgain)
{
    Arena arena;
    engine::SceneObject& player = arena.Player();
    DroneRig rig = Drone(arena, player);
    rig.gun->damage = 0.2f;
    // The first pick leaves 0.2 as it is, since it switches the drone on, and the four after it
    // double: 0.2 * 2^4 = 3.2.
    const float expected[] = {0.2f, 0.4f, 0.8f, 1.6f, 3.2f};

    for (int battle = 1; battle <= 2; ++battle) {
        // Every battle's panel brings a fresh item.
        game::DroneUpgrade& item = rig.Item(arena);
        EXPECT_FALSE(rig.drone->ActiveSelf()) << "battle " << battle;
        for (int pick = 0; pick < 5; ++pick) {
            item.Upgrade();
            EXPECT_TRUE(rig.drone->ActiveSelf());
            EXPECT_NEAR(rig.gun->damage, expected[pick], kTol) << "battle " << battle << ", pick " << pick + 1;
            // Lets the gun run between picks, so its starting damage is on record before the first
            // doubling.
            arena.Frames(30);
        }
        EXPECT_EQ(item.upgradeLevel, 5);
        EXPECT_NEAR(rig.gun->startDamage, 0.2f, kTol);

        // The end of the battle: hidden at its starting damage, the panel gone.
        rig.gun->SetDroneZero();
        EXPECT_FALSE(rig.drone->ActiveSelf());
        EXPECT_NEAR(rig.gun->damage, 0.2f, kTol);
        arena.Scene().Destroy(item.Object());
        arena.Frame();
    }
}

TEST(DroneUpgrade, AFirstPickLeavesAnUnrunDroneItsOwnDamage)
{
    Arena arena;
    engine::SceneObject& player = arena.Player();
    DroneRig rig = Drone(arena, player);
    rig.gun->damage = 0.7f;
    game::DroneUpgrade& item = rig.Item(arena);
    item.Upgrade();
    // Not run yet: nothing recorded, nothing overwritten.
    EXPECT_FALSE(rig.gun->HasRun());
    EXPECT_FLOAT_EQ(rig.gun->damage, 0.7f);
    arena.Frame();
    EXPECT_TRUE(rig.gun->HasRun());
    EXPECT_FLOAT_EQ(rig.gun->startDamage, 0.7f);
    item.Upgrade();
    EXPECT_FLOAT_EQ(rig.gun->damage, 1.4f);
}

TEST(DroneUpgrade, WithoutADroneAPickOnlyCounts)
{
    Arena arena;
    engine::SceneObject& item = Pending(arena, "DroneItem");
    auto& upgrade = item.AddComponent<game::DroneUpgrade>();
    // Switched on after the component is in place, so activation happens with the upgrade already
    // attached.
    item.SetActive(true);
    upgrade.Upgrade();
    upgrade.Upgrade();
    EXPECT_EQ(upgrade.upgradeLevel, 2);
}

// The expected share is deltaTime * distance / 10, held at 1: at 1/60 s a gap of 100 gives 1/6,
// and a gap of 600 reaches the cap exactly.
struct FractionCase {
    float deltaTime;
    float distance;
    float fraction;
};

class DroneFollowFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(DroneFollowFraction, GrowsWithTheGapAndStopsAtOne)
{
    const FractionCase& c = GetParam();
    EXPECT_NEAR(game::DroneTranslate::FollowFraction(c.deltaTime, c.distance), c.fraction, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(DroneTranslate, DroneFollowFraction,
                         ::testing::Values(FractionCase{1.0f / 60.0f, 10.0f, 1.0f / 60.0f},
                                           FractionCase{1.0f / 60.0f, 100.0f, 1.0f / 6.0f},
                                           FractionCase{1.0f / 60.0f, 600.0f, 1.0f},
                                           FractionCase{1.0f / 60.0f, 5000.0f, 1.0f},
                                           FractionCase{1.0f / 30.0f, 10.0f, 1.0f / 30.0f},
                                           FractionCase{0.0f, 100.0f, 0.0f},
                                           FractionCase{1.0f / 60.0f, 0.0f, 0.0f}));

TEST(DroneTranslate, FromFarAwayItLandsBesideItsPointInOneFrame)
{
    Arena arena;
    engine::SceneObject& player = arena.Player(glm::vec3(5.0f, 1.0f, 3.0f));
    // The point is at x = 7, z = 1, a gap of about 942, which is past the 600 where a 1/60 s step
    // covers the whole way.
    DroneRig rig = Drone(arena, player, glm::vec3(900.0f, 1.4f, -300.0f));
    rig.drone->SetActive(true);
    arena.Frame();
    const glm::vec3 at = rig.drone->GetTransform().Position();
    EXPECT_NEAR(at.x, 7.0f, 1e-3f);
    EXPECT_NEAR(at.z, 1.0f, 1e-3f);
}

TEST(DroneTranslate, BobsBetweenItsStartAndTheHoverHeightWhileFollowing)
{
    Arena arena;
    engine::SceneObject& player = arena.Player();
    DroneRig rig = Drone(arena, player, glm::vec3(2.0f, 1.4f, -2.0f));
    rig.drone->SetActive(true);

    // Both start outside the range of heights, so the first frame replaces them.
    float lowest = 100.0f;
    float highest = -100.0f;
    // The player walks along +x; the drone keeps beside it and bobs all the while.
    for (int frame = 0; frame < 180; ++frame) {
        player.GetTransform().SetPosition(player.GetTransform().Position() + glm::vec3(0.05f, 0.0f, 0.0f));
        arena.Frame();
        const float y = rig.drone->GetTransform().Position().y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    EXPECT_GE(lowest, 1.4f - 1e-3f);
    EXPECT_LE(highest, game::DroneTranslate::kHoverHeight + 1e-3f);
    // A drone hanging still would pass the two limits above; these two demand that it really
    // swings between them.
    EXPECT_GT(highest, 2.4f);
    EXPECT_LT(lowest, 1.5f);
    // The player moved 9 units; the drone is on its way, ahead of where it started.
    const glm::vec3 at = rig.drone->GetTransform().Position();
    EXPECT_GT(at.x, 4.0f);
    // The player ends at x = 9 and the point lies 2 further on, so 11 is the furthest the drone
    // can have followed.
    EXPECT_LT(at.x, 11.0f + 1e-3f);
    // Turning about the world origin bends its path a little off the line.
    EXPECT_NEAR(at.z, -2.0f, 1.0f);
}

TEST(DroneTranslate, StandsStillWhilePaused)
{
    Arena arena;
    engine::SceneObject& player = arena.Player();
    DroneRig rig = Drone(arena, player, glm::vec3(30.0f, 1.4f, 8.0f));
    rig.drone->SetActive(true);
    arena.Frames(3);
    const glm::vec3 before = rig.drone->GetTransform().Position();
    arena.Scene().SetTimeScale(0.0f);
    // Opens a large gap on purpose: with no time passing the share is 0, so even this gap must
    // move nothing, hence the exact comparisons.
    player.GetTransform().SetPosition(glm::vec3(-40.0f, 1.0f, 12.0f));
    arena.Frames(30);
    const glm::vec3 after = rig.drone->GetTransform().Position();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
}

TEST(DroneTranslate, WithoutItsPointItStaysPut)
{
    Arena arena;
    engine::SceneObject& player = arena.Player();
    DroneRig rig = Drone(arena, player, glm::vec3(30.0f, 1.4f, 8.0f));
    rig.drone->SetActive(true);
    arena.Frame();
    arena.Scene().Destroy(*rig.point);
    // The reference position is taken after this frame, once the loss of the point has taken
    // effect. Height is left out of the comparison.
    arena.Frame();
    const glm::vec3 before = rig.drone->GetTransform().Position();
    arena.Frames(10);
    EXPECT_FLOAT_EQ(rig.drone->GetTransform().Position().x, before.x);
    EXPECT_FLOAT_EQ(rig.drone->GetTransform().Position().z, before.z);
}

} // namespace
