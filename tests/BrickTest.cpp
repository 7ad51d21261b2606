/*
 * Checks that picking up the brick upgrade reveals walls one at a time, and that a revealed wall
 * stuns an enemy running into it. Upgrade tests build hidden walls, hand them to the item in order
 * and read the result after each pick. Stun tests clone an enemy from a shared template, let
 * frames run and watch whether its movement component is still enabled. Settings on the template
 * must be in place before the clone is made.
 */
#include "support/WeaponFixtures.h"

#include "Scripts/BossMove.h"
#include "Scripts/Brick.h"
#include "Scripts/BrickUpgrade.h"
#include "Scripts/EnemyMove.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace weapontest;

namespace {

/// A hidden brick wall standing across the z axis at `z`: a solid box, a
/// wider trigger that meets enemies, and Brick.
engine::SceneObject& Wall(Arena& arena, std::string name, float z, engine::SceneObject* parent = nullptr)
{
    engine::SceneObject& wall = Pending(arena, std::move(name), parent, glm::vec3(0.0f, 0.0f, z));
    auto& solid = wall.AddComponent<engine::BoxCollider>();
    solid.SetSize(glm::vec3(4.0f, 1.6f, 0.6f));
    solid.centre = glm::vec3(0.0f, 0.8f, 0.0f);
    // The trigger reaches 0.7 from the wall's centre along z and the solid box only 0.3, so an
    // enemy meets the trigger before the solid can hold it back.
    auto& trigger = wall.AddComponent<engine::BoxCollider>();
    trigger.SetSize(glm::vec3(4.8f, 1.6f, 1.4f));
    trigger.centre = glm::vec3(0.0f, 0.8f, 0.0f);
    trigger.isTrigger = true;
    wall.AddComponent<game::Brick>();
    return wall;
}

game::BrickUpgrade& Upgrade(Arena& arena, const std::vector<engine::SceneObject*>& walls)
{
    engine::SceneObject& item = Pending(arena, "BrickItem");
    auto& upgrade = item.AddComponent<game::BrickUpgrade>();
    // The list is filled while the item is still inactive, so it is complete when the item wakes;
    // its order is the order of the picks.
    for (engine::SceneObject* wall : walls) {
        upgrade.bricks.emplace_back(wall);
    }
    item.SetActive(true);
    return upgrade;
}

// Gives one digit per wall, in list order. It asks for visibility in the scene, so a wall switched
// on under a hidden parent still reads 0.
std::string Shown(const std::vector<engine::SceneObject*>& walls)
{
    std::string out;
    for (const engine::SceneObject* wall : walls) {
        out += wall->ActiveInScene() ? '1' : '0';
    }
    return out;
}

TEST(BrickUpgrade, EachPickShowsTheNextWallInListOrderUntilAllShow)
{
    Arena arena;
    std::vector<engine::SceneObject*> walls = {&Wall(arena, "Wall1", 20.0f), &Wall(arena, "Wall2", 30.0f),
                                               &Wall(arena, "Wall3", 40.0f)};
    game::BrickUpgrade& upgrade = Upgrade(arena, walls);
    const char* expected[] = {"100", "110", "111", "111", "111"};
    for (const char* shown : expected) {
        upgrade.AddBrick();
        EXPECT_EQ(Shown(walls), shown);
    }
}

TEST(BrickUpgrade, AWallUnderAHiddenParentIsPickedAgainAndStaysUnseen)
{
    Arena arena;
    engine::SceneObject& hidden = Pending(arena, "HiddenGroup");
    std::vector<engine::SceneObject*> walls = {&Wall(arena, "Wall1", 20.0f, &hidden), &Wall(arena, "Wall2", 30.0f)};
    game::BrickUpgrade& upgrade = Upgrade(arena, walls);
    upgrade.AddBrick();
    EXPECT_TRUE(walls[0]->ActiveSelf());
    EXPECT_FALSE(walls[0]->ActiveInScene());
    // Wall1 is on but still out of sight, so this pick lands on it again and Wall2 has to wait.
    upgrade.AddBrick();
    EXPECT_FALSE(walls[1]->ActiveSelf());
    // A wall that went away is passed over.
    arena.Scene().Destroy(hidden);
    arena.Frame();
    upgrade.AddBrick();
    EXPECT_TRUE(walls[1]->ActiveSelf());
}

/// An enemy 6 units before a shown wall, running at the player behind it.
struct WallArena {
    // Declared first because members are initialised in this order and the ones below are made
    // through it.
    Arena arena;
    engine::SceneObject* player = &arena.Player(glm::vec3(0.0f, 1.0f, 8.0f));
    engine::SceneObject* wall = &Wall(arena, "Wall", 0.0f);
    engine::SceneObject& runner = arena.EnemyTemplate("Runner", 5.0f);

    WallArena()
    {
        runner.GetComponent<game::EnemyMove>()->speed = 4.0f;
        runner.AddComponent<game::StanEnemy>();
        wall->SetActive(true);
    }
};

TEST(Brick, AnEnemyRunningIntoAWallIsStunnedForThreeSeconds)
{
    WallArena s;
    engine::SceneObject& enemy = s.arena.Enemy(glm::vec3(0.0f, 1.0f, -6.0f), &s.runner);
    auto* move = enemy.GetComponent<game::EnemyMove>();
    const int reached = s.arena.FramesUntil([&] { return !move->Enabled(); }, 180);
    ASSERT_GT(reached, 0) << "the enemy never met the wall";
    // It stopped at the wall, before going through.
    EXPECT_LT(enemy.GetTransform().Position().z, 0.0f);
    // 2.9 and then 0.2 seconds bracket the three-second stun with a tenth of a second to spare on
    // each side.
    s.arena.Seconds(2.9f);
    EXPECT_FALSE(move->Enabled());
    s.arena.Seconds(0.2f);
    EXPECT_TRUE(move->Enabled());
}

TEST(Brick, BossesAndTheDeadWalkOn)
{
    WallArena s;
    game::BossMove& boss = Boss(s.arena, glm::vec3(6.0f, 1.0f, 0.0f));
    engine::SceneObject& corpse = s.arena.Enemy(glm::vec3(-8.0f, 1.0f, 0.0f), &s.runner);
    // Tagged while still outside the trigger, which ends at x = ±2.4, so the wall meets it as a
    // dead enemy from the first contact.
    corpse.SetTag("DeadEnemy");
    s.arena.Frame();
    // Both are carried into the wall's trigger.
    boss.GetTransform().SetPosition(glm::vec3(1.0f, 1.0f, 0.0f));
    corpse.GetTransform().SetPosition(glm::vec3(-1.5f, 1.0f, 0.0f));
    s.arena.Frames(5);
    EXPECT_TRUE(boss.Enabled());
    EXPECT_TRUE(corpse.GetComponent<game::EnemyMove>()->Enabled());
}

} // namespace
