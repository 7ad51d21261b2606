#include "support/WeaponFixtures.h"

#include "Scripts/AirBombBehaviour.h"
#include "Scripts/AirStrikeAttack.h"
#include "Scripts/BossMove.h"
#include "Scripts/EnemyMove.h"

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace weapontest;

namespace {

/// An arena with the player at the origin, the gem dropper and the air strike, not yet picked.
struct StrikeArena {
    Arena arena;
    engine::SceneObject* player = &arena.Player();
    AirStrikeRig air = AirStrike(arena, *player);

    StrikeArena() { arena.Gems(); }

    /// Shows the air strike and picks it `picks` times, as its item does.
    void Pick(int picks)
    {
        air.strike->Object().SetActive(true);
        for (int i = 0; i < picks; ++i) {
            air.strike->UpgradeAirStrike();
        }
    }

    /// Runs `frames` frames and returns the frame (counted from 1) and the
    /// position of every bomb that appeared.
    std::vector<std::pair<int, glm::vec3>> Releases(int frames)
    {
        std::vector<std::pair<int, glm::vec3>> out;
        for (int frame = 1; frame <= frames; ++frame) {
            arena.Frame();
            for (game::AirBombBehaviour* bomb : arena.Scene().FindAll<game::AirBombBehaviour>()) {
                const uint64_t key = (uint64_t(bomb->Object().Id().generation) << 32) | bomb->Object().Id().index;
                if (seen_.insert(key).second) {
                    out.emplace_back(frame, bomb->GetTransform().Position());
                }
            }
        }
        return out;
    }

private:
    std::set<uint64_t> seen_;
};

struct IntervalCase {
    int picks;
    float interval;
};

class AirStrikeInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(AirStrikeInterval, BombsFallAtThreeSecondsDividedByThePicks)
{
    const IntervalCase& c = GetParam();
    StrikeArena s;
    s.Pick(c.picks);
    EXPECT_EQ(s.air.strike->upgradeLevel, c.picks);
    EXPECT_FLOAT_EQ(s.air.strike->timerKoaf, c.interval);

    // A target that no bomb removes: tagged "Enemy", neither ordinary enemy nor boss.
    s.arena.Dummy(glm::vec3(5.0f, 1.0f, 3.0f));
    // Each wait ends on a whole frame, a frame late at most.
    const int frames = static_cast<int>(std::ceil((3.0f + 4.0f * c.interval) * 60.0f)) + 6;
    std::vector<std::pair<int, glm::vec3>> releases = s.Releases(frames);
    ASSERT_EQ(releases.size(), 5u);
    // The timer starts at 3, so the first bomb comes 3 seconds after the first pick.
    EXPECT_NEAR(releases[0].first / 60.0f, 3.0f, 1.5f / 60.0f);
    for (size_t i = 1; i < releases.size(); ++i) {
        EXPECT_NEAR((releases[i].first - releases[i - 1].first) / 60.0f, c.interval, 1.5f / 60.0f) << "bomb " << i;
    }
    // Each starts 25 units straight above its target.
    EXPECT_NEAR(releases[0].second.x, 5.0f, 1e-4f);
    EXPECT_NEAR(releases[0].second.y, 25.0f, 1e-4f);
    EXPECT_NEAR(releases[0].second.z, 3.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(AirStrikeAttack, AirStrikeInterval,
                         ::testing::Values(IntervalCase{1, 3.0f}, IntervalCase{2, 1.5f}, IntervalCase{3, 1.0f},
                                           IntervalCase{4, 0.75f}, IntervalCase{5, 0.6f}),
                         [](const ::testing::TestParamInfo<IntervalCase>& param) {
                             return "Picks" + std::to_string(param.param.picks);
                         });

TEST(AirStrikeAttack, WithNobodyInReachTheSearchRunsEveryFrameAndBombsAtOnceWhenSomeoneComes)
{
    StrikeArena s;
    s.Pick(2);
    // Out of reach, and nearer ones that are not enemies.
    s.arena.Dummy(glm::vec3(12.5f, 1.0f, 0.0f));
    s.arena.Dummy(glm::vec3(2.0f, 1.0f, 0.0f), "Crate", "Untagged");
    s.arena.Dummy(glm::vec3(3.0f, 1.0f, 0.0f), "Corpse", "DeadEnemy");
    EXPECT_TRUE(s.Releases(300).empty());
    EXPECT_NEAR(s.air.strike->timer, 3.0f - 5.0f, 0.05f);

    s.arena.Dummy(glm::vec3(-6.0f, 1.0f, 4.0f));
    std::vector<std::pair<int, glm::vec3>> releases = s.Releases(1);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_NEAR(releases[0].second.x, -6.0f, 1e-4f);
    EXPECT_NEAR(releases[0].second.z, 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.air.strike->timer, 1.5f);
}

TEST(AirStrikeAttack, HiddenItNeitherCountsNorBombs)
{
    StrikeArena s;
    s.arena.Dummy(glm::vec3(5.0f, 1.0f, 3.0f));
    EXPECT_TRUE(s.Releases(400).empty());
    EXPECT_FLOAT_EQ(s.air.strike->timer, 3.0f);
}

TEST(AirStrikeAttack, SetLevelToZeroHidesItAndKeepsTheTimer)
{
    StrikeArena s;
    s.Pick(4);
    s.air.strike->timer = 1.25f;
    s.air.strike->SetLevelToZero();
    EXPECT_EQ(s.air.strike->upgradeLevel, 0);
    EXPECT_FLOAT_EQ(s.air.strike->timerKoaf, 3.0f);
    EXPECT_FALSE(s.air.strike->Object().ActiveSelf());
    EXPECT_FLOAT_EQ(s.air.strike->timer, 1.25f);

    // The next battle's first pick is back at three seconds.
    s.Pick(1);
    EXPECT_FLOAT_EQ(s.air.strike->timerKoaf, 3.0f);
}

TEST(AirBombBehaviour, ALandingWipesOutOrdinaryEnemiesAndHurtsABossOnce)
{
    StrikeArena s;
    engine::SceneObject& runner = StandingEnemy(s.arena);
    const glm::vec3 at(20.0f, 0.0f, 10.0f);
    std::vector<engine::ObjectRef> near;
    std::vector<glm::vec3> spots = {at + glm::vec3(1.5f, 1.0f, 0.0f), at + glm::vec3(-2.0f, 1.0f, 1.5f),
                                    at + glm::vec3(0.0f, 1.0f, -3.0f)};
    // One of them has a second collider, so the blast lists it twice.
    engine::SceneObject& brute = StandingEnemy(s.arena);
    auto& head = brute.AddComponent<engine::SphereCollider>();
    head.centre = glm::vec3(0.0f, 1.2f, 0.0f);
    head.SetRadius(0.4f);
    for (size_t i = 0; i < spots.size(); ++i) {
        near.push_back(&s.arena.Enemy(spots[i], i == 0 ? &brute : &runner));
    }
    engine::ObjectRef far = &s.arena.Enemy(at + glm::vec3(5.2f, 1.0f, 0.0f), &runner);
    game::BossMove& boss = Boss(s.arena, at + glm::vec3(0.0f, 1.0f, 2.5f));
    s.arena.Frame();
    const float bossHealth = boss.enemyHealth;

    engine::ObjectRef bomb = &s.air.Drop(s.arena, at + glm::vec3(0.0f, 3.0f, 0.0f));
    ASSERT_GE(s.arena.FramesUntil([&] { return !bomb.IsLive(); }, 60), 0);

    for (const engine::ObjectRef& enemy : near) {
        EXPECT_FALSE(enemy.IsLive());
    }
    EXPECT_TRUE(far.IsLive());
    EXPECT_FLOAT_EQ(boss.enemyHealth, bossHealth - 3.0f);
    // No gem, but a corpse where each enemy stood, upright and left at the root.
    EXPECT_EQ(s.arena.GemCount(), 0u);
    std::vector<engine::SceneObject*> corpses = Named(s.arena.Scene(), "Corpse");
    ASSERT_EQ(corpses.size(), spots.size());
    for (const engine::SceneObject* corpse : corpses) {
        const glm::vec3 p = corpse->GetTransform().Position();
        bool matched = false;
        for (const glm::vec3& spot : spots) {
            matched = matched || (std::abs(p.x - spot.x) < 0.05f && std::abs(p.z - spot.z) < 0.05f);
        }
        EXPECT_TRUE(matched) << p.x << ", " << p.z;
        EXPECT_FLOAT_EQ(corpse->GetTransform().Rotation().w, 1.0f);
    }
    // The scorch mark lies on the ground object's height, turned by whole degrees.
    std::vector<engine::SceneObject*> decals = Named(s.arena.Scene(), "Decal");
    ASSERT_EQ(decals.size(), 1u);
    const engine::Transform& decal = decals[0]->GetTransform();
    EXPECT_NEAR(decal.Position().x, at.x, 1e-3f);
    EXPECT_NEAR(decal.Position().z, at.z, 1e-3f);
    EXPECT_NEAR(decal.Position().y, -0.5f + 0.01f, 1e-5f);
    const float yaw = engine::YawOf(decal.Rotation());
    EXPECT_NEAR(yaw, std::round(yaw), 1e-2f);
}

TEST(AirBombBehaviour, TouchingAnythingButTheGroundDoesNothing)
{
    StrikeArena s;
    engine::SceneObject& runner = StandingEnemy(s.arena);
    engine::ObjectRef enemy = &s.arena.Enemy(glm::vec3(20.0f, 1.0f, 10.0f), &runner);
    s.arena.Frame();
    // Held in the air inside the enemy: no ground, no landing.
    engine::SceneObject& bomb = s.air.Drop(s.arena, glm::vec3(20.0f, 1.0f, 10.0f));
    bomb.GetComponent<engine::RigidBody>()->isKinematic = true;
    s.arena.Frames(10);
    EXPECT_TRUE(enemy.IsLive());
    EXPECT_FALSE(bomb.IsDestroyPending());
    EXPECT_TRUE(Named(s.arena.Scene(), "Decal").empty());
}

} // namespace
