/*
 * Runs the mine weapon in a simulated arena: picks raise the upgrade, the layer drops a mine every
 * three seconds, and a mine touched by an enemy goes off and stuns those within its blast.
 * MineArena wires these parts to a player at the origin; the tests then step time and count
 * objects by name or read component fields. Where a blast is expected, the enemies are placed
 * first, a frame runs, and only then is the mine laid and given three frames to go off.
 */
#include "support/WeaponFixtures.h"

#include "Scripts/BossMove.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/MineExplode.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include <gtest/gtest.h>

using namespace weapontest;

namespace {

constexpr float kTol = 1e-5f;

/// An arena with the player at the origin and the mines, not yet picked.
struct MineArena {
    // Members are initialised from top to bottom and each one below uses the arena, the mines also
    // the player, so this order must stay.
    Arena arena;
    engine::SceneObject* player = &arena.Player();
    MineRig mines = Mines(arena, *player);
    engine::SceneObject& enemyTemplate = StandingEnemy(arena);

    engine::SceneObject& Enemy(glm::vec3 at) { return arena.Enemy(at, &enemyTemplate); }
    // Searches from the level, where laid mines are expected. The count starts at 0 although the
    // mines' template already exists.
    size_t MinesLaid() { return Named(arena.Scene(), "Mine", arena.level).size(); }
};

// The component is used without a check, so pass only objects that carry an EnemyMove.
bool Stunned(const engine::SceneObject& enemy) { return enemy.GetComponent<game::EnemyMove>()->isStaned; }

TEST(UpgradeMine, TheFirstPickShowsTheLayerAndLaterPicksWidenTheBlast)
{
    MineArena s;
    // The first pick keeps the radius at 1 and each later one adds 0.2.
    const float radius[] = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f};
    for (int pick = 0; pick < 5; ++pick) {
        s.mines.upgrade->Upgrade();
        EXPECT_TRUE(s.mines.layer->Object().ActiveSelf());
        EXPECT_EQ(s.mines.upgrade->upgradeLevel, pick + 1);
        EXPECT_NEAR(s.mines.upgrade->radius, radius[pick], kTol) << "pick " << pick + 1;
        // The blast reaches a fixed 2 units beyond the radius, 3.8 after five picks, while the
        // marker is scaled by the radius alone.
        EXPECT_NEAR(s.mines.upgrade->BlastRadius(), radius[pick] + 2.0f, kTol);
        EXPECT_NEAR(s.mines.marker->GetTransform().LocalScale().x, radius[pick], kTol);
        EXPECT_NEAR(s.mines.marker->GetTransform().LocalScale().z, radius[pick], kTol);
    }
}

TEST(PlaceMine, LaysAMineEveryThreeSecondsWhereItsTemplateStands)
{
    MineArena s;
    s.player->GetTransform().SetPosition(glm::vec3(4.0f, 1.0f, 2.0f));
    s.mines.upgrade->Upgrade();
    // Stopping at 2.9 and then at 3.05 seconds brackets the three-second mark without depending on
    // the exact frame.
    s.arena.Seconds(2.9f);
    EXPECT_EQ(s.MinesLaid(), 0u);
    s.arena.Seconds(0.15f);
    ASSERT_EQ(s.MinesLaid(), 1u);
    for (const engine::SceneObject* mine : Named(s.arena.Scene(), "Mine", s.arena.level)) {
        const glm::vec3 at = mine->GetTransform().Position();
        EXPECT_NEAR(at.x, 4.0f, kTol);
        EXPECT_NEAR(at.y, 0.05f, kTol);
        // The mine takes its template's place, 1.3 short of the player's z of 2 and at a height of
        // 0.05, not the player's own position.
        EXPECT_NEAR(at.z, 0.7f, kTol);
        EXPECT_TRUE(mine->ActiveInScene());
        EXPECT_FLOAT_EQ(mine->GetTransform().Rotation().w, 1.0f);
    }
    // The template itself stays hidden on the layer.
    EXPECT_FALSE(s.mines.mine->ActiveSelf());
    s.arena.Seconds(3.0f);
    EXPECT_EQ(s.MinesLaid(), 2u);
}

TEST(PlaceMine, TheCountdownCarriesOverWhileHiddenAndStopsWhilePaused)
{
    MineArena s;
    s.mines.upgrade->Upgrade();
    s.arena.Seconds(4.5f); // one mine, 1.5 s to the next
    ASSERT_EQ(s.MinesLaid(), 1u);
    s.mines.layer->Object().SetActive(false);
    s.arena.Seconds(10.0f);
    EXPECT_EQ(s.MinesLaid(), 1u);
    // Mines fall due at 3 and 6 seconds, so at 4.5 the timer stands at 1.5, and ten hidden seconds
    // must leave it there. The tolerance of 0.05 covers a few frames.
    EXPECT_NEAR(s.mines.layer->timer, 1.5f, 0.05f);

    s.mines.layer->Object().SetActive(true);
    s.arena.Scene().SetTimeScale(0.0f);
    s.arena.Seconds(5.0f);
    EXPECT_EQ(s.MinesLaid(), 1u);
    s.arena.Scene().SetTimeScale(1.0f);
    // Neither the hidden nor the paused seconds count. After 1.4 more a tenth of a second is left,
    // and the next 0.2 passes it.
    s.arena.Seconds(1.4f);
    EXPECT_EQ(s.MinesLaid(), 1u);
    s.arena.Seconds(0.2f);
    EXPECT_EQ(s.MinesLaid(), 2u);
}

// The parameter is the number of picks, which sets the blast radius under test.
class MineBlast : public ::testing::TestWithParam<int> {};

TEST_P(MineBlast, StunsOrdinaryEnemiesWithinTheBlastRadiusOnly)
{
    const int picks = GetParam();
    MineArena s;
    for (int i = 0; i < picks; ++i) {
        s.mines.upgrade->Upgrade();
    }
    const float blast = s.mines.upgrade->BlastRadius();
    const float capsule = 0.5f;
    const glm::vec3 at(30.0f, 1.0f, 0.0f);
    // Near enough to touch the mine and set it off; the other two are out of contact and meet only
    // the blast.
    engine::SceneObject& toucher = s.Enemy(at + glm::vec3(0.0f, 0.0f, 0.6f));
    // The blast catches an enemy by the edge of its capsule, not its centre. With one pick that is
    // 3 + 0.5, so enemies at 3.45 and 3.55 stand on either side of the limit.
    engine::SceneObject& inside = s.Enemy(at + glm::vec3(blast + capsule - 0.05f, 0.0f, 0.0f));
    engine::SceneObject& outside = s.Enemy(at - glm::vec3(blast + capsule + 0.05f, 0.0f, 0.0f));
    s.arena.Frame();
    // The mine is destroyed when it goes off, so it is held by an ObjectRef, which can still be
    // asked whether it is live.
    engine::ObjectRef mine = &s.mines.Lay(s.arena, at);
    s.arena.Frames(3);

    EXPECT_FALSE(mine.IsLive());
    EXPECT_TRUE(Stunned(toucher));
    EXPECT_TRUE(Stunned(inside)) << "blast radius " << blast;
    EXPECT_FALSE(Stunned(outside)) << "blast radius " << blast;
    // The explosion shows a unit above where the mine lay.
    std::vector<engine::SceneObject*> blasts = Named(s.arena.Scene(), "Blast");
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_NEAR(blasts[0]->GetTransform().Position().y, at.y + 1.0f, kTol);

    // Five seconds later they run again; mines deal no damage.
    s.arena.Seconds(5.1f);
    EXPECT_FALSE(Stunned(toucher));
    EXPECT_FALSE(Stunned(inside));
    EXPECT_FLOAT_EQ(toucher.GetComponent<game::EnemyMove>()->tempHealth, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(PlaceMine, MineBlast, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& param) { return "Picks" + std::to_string(param.param); });

TEST(MineExplode, TwoEnemiesTouchingOneMineAtOnceSetItOffOnce)
{
    MineArena s;
    s.mines.upgrade->Upgrade();
    const glm::vec3 at(30.0f, 1.0f, 0.0f);
    engine::SceneObject& a = s.Enemy(at + glm::vec3(0.6f, 0.0f, 0.0f));
    engine::SceneObject& b = s.Enemy(at - glm::vec3(0.6f, 0.0f, 0.0f));
    s.arena.Frame();
    s.mines.Lay(s.arena, at);
    s.arena.Frames(3);
    // Both enemies are at the same distance, so their contacts come together. A mine that answered
    // each contact by itself would leave two blasts.
    EXPECT_EQ(Named(s.arena.Scene(), "Blast").size(), 1u);
    EXPECT_TRUE(Stunned(a));
    EXPECT_TRUE(Stunned(b));
}

TEST(MineExplode, ABossInTheBlastIsUntouched)
{
    MineArena s;
    s.mines.upgrade->Upgrade();
    const glm::vec3 at(30.0f, 1.0f, 0.0f);
    // Two units away is well inside the first pick's blast of 3, so it is the boss's kind and not
    // the distance that spares it.
    game::BossMove& boss = Boss(s.arena, at + glm::vec3(2.0f, 0.0f, 0.0f));
    engine::SceneObject& toucher = s.Enemy(at + glm::vec3(0.0f, 0.0f, 0.6f));
    s.arena.Frame();
    const float health = boss.enemyHealth;
    engine::ObjectRef mine = &s.mines.Lay(s.arena, at);
    s.arena.Frames(3);
    // Without this the boss checks would also pass on a mine that never went off.
    ASSERT_FALSE(mine.IsLive());
    EXPECT_TRUE(Stunned(toucher));
    EXPECT_TRUE(boss.Enabled());
    EXPECT_FLOAT_EQ(boss.enemyHealth, health);
}

TEST(MineExplode, ThePlayerAndOtherObjectsDoNotSetItOff)
{
    MineArena s;
    const glm::vec3 at(30.0f, 1.0f, 0.0f);
    engine::SceneObject& mine = s.mines.Lay(s.arena, at);
    // The walker and the corpse stand at 0.3, closer than the 0.6 at which an enemy sets a mine
    // off in the tests above.
    engine::SceneObject& walker = s.arena.Object("Walker", nullptr, at + glm::vec3(0.0f, 0.0f, 0.3f));
    walker.SetTag("Player");
    auto& body = walker.AddComponent<engine::RigidBody>();
    body.isKinematic = true;
    walker.AddComponent<engine::CapsuleCollider>();
    // Built like an ordinary enemy and changed only in its tag, so the tag has to decide.
    engine::SceneObject& corpse = s.Enemy(at - glm::vec3(0.0f, 0.0f, 0.3f));
    corpse.SetTag("DeadEnemy");
    s.arena.Frames(5);
    EXPECT_TRUE(mine.ActiveInScene());
    EXPECT_FALSE(mine.IsDestroyPending());
    EXPECT_TRUE(Named(s.arena.Scene(), "Blast").empty());
}

TEST(PlaceMine, MineDeactivePutsTheMinesBackForTheNextBattle)
{
    MineArena s;
    for (int i = 0; i < 3; ++i) {
        s.mines.upgrade->Upgrade();
    }
    ASSERT_NEAR(s.mines.marker->GetTransform().LocalScale().x, 1.4f, kTol);
    s.mines.layer->MineDeactive();
    EXPECT_EQ(s.mines.upgrade->upgradeLevel, 0);
    EXPECT_FLOAT_EQ(s.mines.upgrade->radius, 1.0f);
    EXPECT_FLOAT_EQ(s.mines.marker->GetTransform().LocalScale().x, 1.0f);
    EXPECT_FLOAT_EQ(s.mines.marker->GetTransform().LocalScale().y, 1.0f);
    EXPECT_FALSE(s.mines.layer->Object().ActiveSelf());

    // The next battle's first pick shows the layer at the first blast radius.
    s.mines.upgrade->Upgrade();
    EXPECT_TRUE(s.mines.layer->Object().ActiveSelf());
    // A radius of 1 plus the fixed 2. A level left over from the last battle would give a wider
    // blast.
    EXPECT_FLOAT_EQ(s.mines.upgrade->BlastRadius(), 3.0f);
    EXPECT_FLOAT_EQ(s.mines.marker->GetTransform().LocalScale().x, 1.0f);
}

} // namespace
