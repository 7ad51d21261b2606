/*
 * Plays the bomb strike from the drop to the cleared field in a small battle scene. Switching the
 * bomb on starts its fall; at the ground it sets off the blast, lays a decal, switches the white
 * flash on, and goes back to its spawn point switched off. Two seconds of scaled time later the
 * spawner turns its listed enemies into gems, waits six seconds before the next spawn, and the
 * flash starts to fade. The tests also break into this course, by switching the bomb off in flight
 * or by returning to the menu during the wait.
 */
#include "support/BattleFixtures.h"
#include "support/EnemyFixtures.h"

#include "Scripts/BombAttack.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/GameEndManager.h"
#include "Scripts/WhiteScreenAppear.h"

#include "platform/effects/Effects.h"
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using enemytest::Arena;

// Off centre in x and z, so a blast or decal left at the origin would be noticed.
constexpr glm::vec3 kSpawnPoint{3.0f, 12.0f, -4.0f};

/// A battle root holding the spawner, the bomb, its blast and the white flash;
/// the gem dropper and the siren live outside it, as the managers do.
struct StrikeArena : Arena {
    engine::SceneObject* battle = nullptr;
    game::EnemySpawner* spawner = nullptr;
    engine::SceneObject* bomb = nullptr;
    engine::SceneObject* blast = nullptr;
    engine::SceneObject* flash = nullptr;
    // The inactive template the strike copies its decals from; Decals() finds the copies, not this
    // one.
    engine::SceneObject* decal = nullptr;
    game::AudioController* audio = nullptr;
    engine::SceneObject* ground = nullptr;

    StrikeArena()
    {
        ground = FindGround();
        Gems();
        audio = &battletest::Audio(*this);
        Player(glm::vec3(0.0f, 1.0f, 0.0f));

        battle = &Object("Battle");
        // The battle stays off while it is put together, so its components first become active at
        // the end, with their fields filled in.
        battle->SetActive(false);

        engine::SceneObject& s = Object("Spawner", battle);
        spawner = &s.AddComponent<game::EnemySpawner>();
        engine::SceneObject& runner = EnemyTemplate();
        // The four enemy lists hold the same template, so whichever one the spawner draws from
        // gives the same enemy.
        spawner->enemies0 = spawner->enemies1 = spawner->enemies2 = spawner->enemies3 = {runner};

        engine::SceneObject& point = Object("BombSpawnPoint", battle, kSpawnPoint);

        blast = &Object("Nuke", battle);
        blast->SetActive(false);
        auto& effect = blast->AddComponent<engine::ParticleEffect>();
        effect.kind = "explosion";
        // Switching the blast on does not start the effect, so a playing effect after the impact
        // was started by the strike.
        effect.playOnActivate = false;

        engine::SceneObject& canvas = Object("Canvas", battle);
        canvas.AddComponent<engine::Canvas>();
        flash = &Object("WhiteScreen", &canvas);
        flash->SetActive(false);
        flash->AddComponent<engine::Image>().sliced = true;
        flash->AddComponent<game::WhiteScreenAppear>();

        decal = &Scene().CreateDetached("Scorch");
        decal->SetActive(false);
        decal->AddComponent<engine::ShapeRenderer>().mesh = "plane";
        decal->AddComponent<game::DecalDestroing>();

        // Stands at 40, well above the spawn point at 12: a drop that did not move it there first
        // would take almost three seconds and miss the frame limit below.
        bomb = &Object("Bomb", battle, glm::vec3(0.0f, 40.0f, 0.0f));
        bomb->SetActive(false);
        bomb->AddComponent<engine::RigidBody>();
        auto& trigger = bomb->AddComponent<engine::SphereCollider>();
        trigger.SetRadius(0.4f);
        trigger.isTrigger = true;
        auto& attack = bomb->AddComponent<game::BombAttack>();
        attack.bombSpawnPoint = point;
        attack.nukeExplosion = &effect;
        attack.explodeDecal = *decal;
        attack.disableCanvas = *flash;

        // Wakes the battle. The blast, the flash and the bomb have their own switches off and stay
        // inactive.
        battle->SetActive(true);
    }

    engine::SceneObject* FindGround() { return Scene().FindWithTag("Ground"); }

    /// Drops the bomb and runs frames until it has struck; the frames it took.
    int DropUntilImpact()
    {
        // The bomb switches itself off when it strikes, and that is the sign waited for. The limit
        // of 600 frames is ten seconds.
        bomb->SetActive(true);
        return FramesUntil([&] { return !bomb->ActiveSelf(); }, 600);
    }

    /// Live enemies the spawner lists.
    int ListedLive() const
    {
        int live = 0;
        // A reference to an enemy that is gone tests false, so the count can be lower than the
        // size of the list.
        for (const engine::ObjectRef& e : spawner->enemies) {
            live += e ? 1 : 0;
        }
        return live;
    }

    std::vector<engine::SceneObject*> Decals() const
    {
        std::vector<engine::SceneObject*> out;
        for (game::DecalDestroing* d : scene->FindAll<game::DecalDestroing>()) {
            out.push_back(&d->Object());
        }
        return out;
    }
};

TEST(BombAttack, FallsFromItsSpawnPointAndStrikesTheGround)
{
    StrikeArena arena;
    // Triggers that are not the ground do not stop the bomb.
    arena.Dummy(kSpawnPoint - glm::vec3(0.0f, 6.0f, 0.0f), "InTheWay").GetComponent<engine::SphereCollider>()->isTrigger = true;
    // Clears earlier sounds, so the siren count below belongs to this drop.
    arena.Audio().ClearEvents();

    const int frames = arena.DropUntilImpact();
    ASSERT_GT(frames, 60) << "a fall of 12 m under gravity takes about 1.5 s";
    EXPECT_LT(frames, 120);
    EXPECT_EQ(arena.Audio().PlayCount("siren"), 1u);

    EXPECT_FALSE(arena.bomb->ActiveSelf());
    EXPECT_EQ(arena.bomb->GetTransform().Position(), kSpawnPoint) << "back at the spawn point, switched off";
    EXPECT_TRUE(arena.flash->ActiveSelf()) << "disableCanvas is switched on at impact";

    // A strike on the dummy, which hangs at height 6, would have put the blast near 8 instead of
    // 2.
    const glm::vec3 blastAt = arena.blast->GetTransform().Position();
    EXPECT_TRUE(arena.blast->ActiveSelf());
    EXPECT_TRUE(arena.blast->GetComponent<engine::ParticleEffect>()->IsPlaying());
    EXPECT_NEAR(blastAt.x, kSpawnPoint.x, 1e-3f) << "nothing pushes the bomb sideways";
    EXPECT_NEAR(blastAt.z, kSpawnPoint.z, 1e-3f);
    EXPECT_NEAR(blastAt.y, 2.0f, 0.5f) << "2 units above the impact, which is at the ground's top";

    const std::vector<engine::SceneObject*> decals = arena.Decals();
    ASSERT_EQ(decals.size(), 1u) << "the decal is laid in the impact's frame";
    const glm::vec3 decalAt = decals[0]->GetTransform().Position();
    EXPECT_FLOAT_EQ(decalAt.y, arena.ground->GetTransform().Position().y + 0.01f)
        << "0.01 above the ground object's height";
    EXPECT_NEAR(decalAt.x, blastAt.x, 1e-4f);
    EXPECT_NEAR(decalAt.z, blastAt.z, 1e-4f);
    EXPECT_TRUE(decals[0]->ActiveSelf());
    const float yaw = engine::YawOf(decals[0]->GetTransform().Rotation());
    EXPECT_NEAR(yaw, std::round(yaw), 1e-3f) << "a whole number of degrees";
    EXPECT_GE(yaw, 0.0f);
    EXPECT_LT(yaw, 360.0f);
}

TEST(BombAttack, DecalYawsCoverWholeDegrees)
{
    StrikeArena arena;
    std::vector<int> seen(360, 0);
    // Calls the spawner directly and skips the fall. Forty draws from 360 degrees give about 38
    // different values on average, so asking for more than 30 leaves room for repeats.
    for (int drop = 0; drop < 40; ++drop) {
        arena.spawner->UseUltimate(*arena.decal, arena.ground->Ref(), glm::vec3(0.0f));
    }
    arena.Frame();
    int distinct = 0;
    for (engine::SceneObject* d : arena.Decals()) {
        const float yaw = engine::YawOf(d->GetTransform().Rotation());
        // The remainder folds a yaw that rounds up to 360 back to 0, which keeps the index inside
        // the 360 counters.
        const int whole = static_cast<int>(std::lround(yaw)) % 360;
        EXPECT_NEAR(yaw, std::round(yaw), 1e-3f);
        // The old count is compared before it goes up, so a degree adds to the total the first
        // time it is seen and not again.
        distinct += seen[static_cast<size_t>(whole)]++ == 0 ? 1 : 0;
    }
    EXPECT_GT(distinct, 30) << "the yaw is drawn, not fixed";
}

TEST(BombAttack, SecondDropRepeatsTheFirstFromRest)
{
    StrikeArena arena;
    const int first = arena.DropUntilImpact();
    const int second = arena.DropUntilImpact();
    // The fixed step's phase against the frames may differ by one frame.
    EXPECT_NEAR(first, second, 1) << "the second drop starts at rest from the same point";
    EXPECT_EQ(arena.Audio().PlayCount("siren"), 2u);
}

TEST(BombAttack, SwitchedOffInFlightGoesBackAndStartsItsNextDropAtRest)
{
    StrikeArena arena;
    const int full = arena.DropUntilImpact();
    arena.bomb->SetActive(true);
    // After one second the bomb falls at nearly 10 units a second and is still above the ground.
    // Keeping that speed would cut the next drop from about 94 frames to about 50.
    arena.Seconds(1.0f);
    ASSERT_TRUE(arena.bomb->ActiveSelf());
    ASSERT_LT(arena.bomb->GetComponent<engine::RigidBody>()->Velocity().y, -5.0f);
    arena.bomb->SetActive(false);
    EXPECT_EQ(arena.bomb->GetTransform().Position(), kSpawnPoint);

    EXPECT_NEAR(arena.DropUntilImpact(), full, 1) << "no speed is carried over from the interrupted drop";
}

TEST(BombAttack, ClearsTheFieldTwoSecondsAfterImpactAndEndsTheFlash)
{
    StrikeArena arena;
    // Gives the spawner time to put several enemies on the field before the bomb falls.
    arena.Seconds(4.0f);
    ASSERT_GE(arena.ListedLive(), 3);
    // Not the spawner's: survives the strike.
    engine::SceneObject& outsider = arena.Dummy(glm::vec3(8.0f, 1.0f, 8.0f), "Outsider");
    arena.DropUntilImpact();
    const int atImpact = arena.ListedLive();
    EXPECT_EQ(arena.GemCount(), 0u) << "nothing is cleared at the impact itself";

    // Stops just short of the two seconds, to see that the field is still untouched and the flash
    // still white.
    arena.Seconds(1.95f);
    const int beforeClearing = arena.ListedLive();
    EXPECT_GT(beforeClearing, atImpact) << "spawning goes on during the wait";
    EXPECT_EQ(arena.GemCount(), 0u);
    EXPECT_TRUE(arena.flash->GetComponent<game::WhiteScreenAppear>()->isWhite);

    // About 0.05 s of the wait is left, three frames at 60 a second; one more is allowed for
    // rounding.
    const int frames = arena.FramesUntil([&] { return arena.GemCount() > 0; }, 30);
    ASSERT_GT(frames, 0);
    EXPECT_LE(frames, 4) << "2 s of scaled time after the impact";
    EXPECT_EQ(arena.GemCount(), static_cast<size_t>(beforeClearing)) << "one gem for every listed enemy, those spawned in the wait too";
    EXPECT_TRUE(arena.spawner->enemies.empty());
    EXPECT_NEAR(arena.spawner->timer, 6.0f, 1e-5f);
    EXPECT_FALSE(arena.flash->GetComponent<game::WhiteScreenAppear>()->isWhite) << "the flash fades out now";
    // The cleared enemies are gone from the scene only after another frame, so the search by tag
    // has to wait for it.
    arena.Frame();
    EXPECT_EQ(arena.Scene().FindAllWithTag("Enemy").size(), 1u) << "only the unlisted one is left";
    EXPECT_TRUE(outsider.ActiveInScene());

    const int nextSpawn = arena.FramesUntil([&] { return !arena.spawner->enemies.empty(); }, 10 * 60);
    EXPECT_NEAR(nextSpawn, 6 * 60, 1) << "the next enemy comes 6 s after the clearing";
}

TEST(BombAttack, ReturnToTheMenuDuringTheWaitEndsTheClearingAndTheFlash)
{
    StrikeArena arena;
    engine::SceneObject& menu = arena.Object("Menu");
    menu.SetActive(false);
    engine::SceneObject& managers = arena.Object("BattleEnd");
    managers.SetActive(false);
    auto& end = managers.AddComponent<game::GameEndManager>();
    end.enableObjects = {menu};
    // The battle root, and the flash and the bomb themselves, as the scene lists them.
    end.disableObjects = {*arena.battle, *arena.flash, *arena.bomb};
    // Switched on only now, when both of the manager's lists are filled.
    managers.SetActive(true);

    arena.Seconds(3.0f);
    arena.DropUntilImpact();
    // One second into the two-second wait, so the clearing is still to come when the menu is
    // called.
    arena.Seconds(1.0f);
    ASSERT_TRUE(arena.flash->ActiveSelf());
    end.ReturnToMainMenu();
    arena.Seconds(3.0f);
    EXPECT_EQ(arena.GemCount(), 0u) << "no clearing once the battle is off";

    arena.Audio().ClearEvents();
    arena.battle->SetActive(true);
    arena.Seconds(3.0f);
    EXPECT_EQ(arena.GemCount(), 0u) << "the ended clearing does not come back with the next battle";
    // The flash is in the list of objects to disable, so its own switch is off and the battle
    // coming back on does not show it.
    EXPECT_FALSE(arena.flash->ActiveInScene()) << "the next battle starts without the flash";
    EXPECT_FALSE(arena.bomb->ActiveInScene());
    EXPECT_EQ(arena.Audio().PlayCount("siren"), 0u);
    // A clearing would have set this timer to 6, and three seconds into the new battle at least 3
    // would be left.
    EXPECT_LE(arena.spawner->timer, 1.0f) << "spawning was never paused for the strike";
}

TEST(EnemySpawner, UseUltimateFromText)
{
    StrikeArena arena;
    arena.Seconds(2.0f);
    engine::SceneObject& decalInScene = arena.Object("DecalTemplate");
    decalInScene.SetActive(false);
    decalInScene.AddComponent<game::DecalDestroing>();
    auto* info = arena.registry.Find<game::EnemySpawner>();
    ASSERT_NE(info, nullptr);
    const engine::OperationInfo* op = info->Operation("UseUltimate");
    ASSERT_NE(op, nullptr);
    // The words are the decal's path, the ground's path and the position. The height given, 0, is
    // not used: the decal lies 0.01 above the ground object's -0.5.
    op->call(*arena.spawner, std::string("/DecalTemplate /Ground 2 0 5"));
    arena.Frame();
    const std::vector<engine::SceneObject*> decals = arena.Decals();
    ASSERT_EQ(decals.size(), 1u);
    EXPECT_NEAR(glm::length(decals[0]->GetTransform().Position() - glm::vec3(2.0f, -0.49f, 5.0f)), 0.0f, 1e-4f);
    // Text that cannot be read must not disturb the clearing started by the call before, which is
    // due within the next 2.1 s.
    op->call(*arena.spawner, std::string("not enough words"));
    arena.Seconds(2.1f);
    EXPECT_GT(arena.GemCount(), 0u);
}

} // namespace
