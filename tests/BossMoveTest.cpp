/*
 * Runs the two bosses through their whole life in a small arena: placement, walking, throwing,
 * dying, and the wall and gems that come with them. SetUp builds the surroundings, BossTemplate
 * makes an inactive boss, and Place puts an active clone of it under the level root. The tests
 * then step frames, or call DamageEnemy and ThrowGranade directly, and read the state back.
 * Grenades are tested apart from the boss, from landing or a contact delivered by hand to the
 * explosion and the harm to the player.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/BossHealth.h"
#include "Scripts/BossMove.h"
#include "Scripts/BossWallBehaviour.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Granade.h"
#include "Scripts/HealthController.h"
#include "Scripts/Keys.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/SpawnGem.h"

#include "platform/effects/Effects.h"
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// For values that should match but for rounding; timings measured in frames get wider limits where
// they are checked.
constexpr float kTol = 1e-4f;

/// An arena with ground, the player (with the health controller and a shield
/// that counts the hits it takes), the level root, the gem spawner, the boss
/// wall owner, the battle clock and a boss template built as the scene
/// contract asks: body and capsule on the root, the state machine on the
/// first child, the grenade standing inactive at the hand, the floating bar.
class BossTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* player = nullptr;
    // The root that bosses are placed under and that their gems are looked for in.
    engine::SceneObject* level = nullptr;
    engine::SceneObject* wall = nullptr;
    engine::SceneObject* bigGem = nullptr;
    engine::SceneObject* explosion = nullptr;
    engine::Image* healthBar = nullptr;
    game::GameSettings* settings = nullptr;
    // Its shield level serves as a hit counter, and its bar shows what an unshielded player loses.
    game::HealthController* health = nullptr;
    game::LevelTimer* clock = nullptr;

    void SetUp() override
    {
        ctx.store.SetInt(keys::FIRST_GAME, 1);
        ctx.Ground();
        player = &Player(ctx, glm::vec3(0.0f, 1.0f, 0.0f));
        level = &ctx.Object("Level");
        settings = &ctx.Object("Settings").AddComponent<game::GameSettings>();
        // Has to be set before a boss is placed or dies: the tests expect the gems under this
        // root.
        settings->tempLevel = level;

        engine::SceneObject& gem = Pending(ctx, "Gem");
        gem.SetTag("Gem");
        engine::SceneObject& gems = Pending(ctx, "Gems");
        gems.AddComponent<game::SpawnGem>().gem = &gem;
        // The spawner was created inactive and is switched on once its gem is set; the wall owner
        // and the health keeper below follow the same order.
        gems.SetActive(true);
        bigGem = &Pending(ctx, "BigGem");
        bigGem->SetTag("BigGem");
        // Turned by 45 degrees so that a dropped gem shows whether it keeps the template's
        // rotation.
        bigGem->GetTransform().SetRotation(engine::YawRotation(45.0f));

        // The wall template stays inactive. Its place, 25 units out, is where the copy is expected
        // to stand.
        wall = &Pending(ctx, "BossWall", nullptr, glm::vec3(0.0f, 0.0f, 25.0f));
        engine::SceneObject& walls = Pending(ctx, "Walls");
        walls.AddComponent<game::BossWallBehaviour>().bossWall = wall;
        walls.SetActive(true);

        explosion = &Pending(ctx, "Explosion");
        explosion->AddComponent<engine::ParticleEffect>();

        engine::SceneObject& keeper = Pending(ctx, "Health");
        healthBar = &Meter(ctx, "HealthBar", 1.0f);
        health = &keeper.AddComponent<game::HealthController>();
        health->health = healthBar;
        keeper.SetActive(true);

        engine::SceneObject& clockObject = Pending(ctx, "Clock");
        clock = &clockObject.AddComponent<game::LevelTimer>();
        clock->SetEnabled(false); // only its boss flags take part here
        clockObject.SetActive(true);
        // Lets the surroundings start before a test places its first boss.
        ctx.Frames(2);
    }

    /// The grenade: a light body with a trigger sphere, its landing marker as
    /// first child. Without `live` it is a plain body that never explodes.
    engine::SceneObject& GrenadeTemplate(engine::SceneObject* parent, bool live, bool gravity)
    {
        engine::SceneObject& g = Pending(ctx, "Granade", parent);
        auto& body = g.AddComponent<engine::RigidBody>();
        body.mass = 1.0f;
        body.useGravity = gravity;
        auto& sphere = g.AddComponent<engine::SphereCollider>();
        sphere.radius = 0.2f;
        sphere.isTrigger = true;
        // Has to be the first child: the landing test looks for the marker there, and it starts
        // switched off.
        ctx.Object("Marker", &g).SetActive(false);
        // A plain grenade stays in the scene after it is thrown, so tests that count grenades over
        // time see the number rise and not fall.
        if (live) {
            g.AddComponent<game::Granade>().explode = explosion->GetComponent<engine::ParticleEffect>();
        }
        return g;
    }

    /// A boss template (inactive), as the spawner's boss1 / boss2 fields hold it.
    engine::SceneObject& BossTemplate(int number, bool liveGrenades = false, bool canRun = true)
    {
        engine::SceneObject& boss = Pending(ctx, "Boss" + std::to_string(number));
        boss.SetTag("Enemy");
        auto& body = boss.AddComponent<engine::RigidBody>();
        body.useGravity = false;
        // Without this a push or a contact could tip the body over and change the direction it
        // faces.
        body.freezeRotationX = body.freezeRotationY = body.freezeRotationZ = true;
        boss.AddComponent<engine::CapsuleCollider>();
        engine::SceneObject& model = ctx.Object("Model", &boss);
        engine::Animator& animator = BossAnimator(model);
        if (!canRun) {
            // With no transitions the animator cannot reach its run state even when isRun is set,
            // which tells the flag apart from the state.
            animator.transitions.clear();
        }
        engine::SceneObject& hand = ctx.Object("Hand", &boss);
        hand.GetTransform().SetLocalPosition(glm::vec3(0.5f, 1.5f, 0.0f));
        // Hangs inactive at the hand as the pattern for throws. It is a child of the boss, so
        // Grenades() does not count it.
        engine::SceneObject& grenade = GrenadeTemplate(&hand, liveGrenades, true);
        grenade.GetTransform().SetLocalPosition(glm::vec3(0.0f));
        engine::SceneObject& bar = ctx.Object("Bar", &boss);
        auto& meter = bar.AddComponent<engine::Image>();
        bar.AddComponent<game::BossHealth>().enemy = &boss;

        auto& move = boss.AddComponent<game::BossMove>();
        move.bossNumber = number;
        // The grenade and the bar are parts of the template itself. The tests rely on a clone
        // referring to its own parts: the bar they read through health moves with the placed boss.
        move.granade = &grenade;
        move.health = &meter;
        move.bigGem = bigGem;
        boss.AddComponent<game::BossWall>();
        return boss;
    }

    /// Places a clone of the template as the spawner does: under the level root, active.
    game::BossMove& Place(engine::SceneObject& source, glm::vec3 at)
    {
        engine::SceneObject& boss = ctx.Scene().Clone(source, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), level);
        // The clone is inactive like its template, so it has to be switched on. The reference
        // returned is good until the boss is removed, in the frame after its death at the latest.
        boss.SetActive(true);
        return *boss.GetComponent<game::BossMove>();
    }

    // Counts the thrown grenades, which have no parent; the one in the hand belongs to the boss
    // and is left out.
    size_t Grenades() { return RootsNamed(ctx.Scene(), "Granade").size(); }
};

// ---- health and death --------------------------------------------------------------

TEST_F(BossTest, HealthFollowsTheDifficultyOnPlacement)
{
    struct Case {
        std::optional<std::string> difficulty;
        float health;
    };
    // An empty, missing or wrongly cased difficulty counts as easy: "Hard" gives 30, not 90.
    const Case cases[] = {{"easy", 30.0f}, {"middle", 60.0f},     {"hard", 90.0f},
                          {"", 30.0f},     {std::nullopt, 30.0f}, {"Hard", 30.0f}};
    engine::SceneObject& source = BossTemplate(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty.value_or("(none)"));
        // Set before the boss is placed, because the health is taken at that moment; the checks
        // run without a frame in between.
        settings->tempHardLevel = c.difficulty;
        game::BossMove& boss = Place(source, glm::vec3(5.0f, 1.0f, 5.0f));
        EXPECT_FLOAT_EQ(boss.enemyHealth, c.health);
        EXPECT_FLOAT_EQ(boss.maxEnemyHealth, c.health);
        // Removes this boss, and the frame completes the removal before the next case places its
        // own.
        ctx.Scene().Destroy(boss.Object());
        ctx.Frame();
    }
}

TEST_F(BossTest, TheBarShowsWhatIsLeftAndTheBossDiesAtZeroLeavingBothGems)
{
    // The middle level gives 60 health, so hits of 15 leave 45, 30 and 15, or 0.75, 0.5 and 0.25
    // of the bar. The last hit of 20 is more than the 15 left, and the bar has to stop at 0.
    settings->SetMiddleLevel();
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(6.0f, 1.0f, 6.0f));
    engine::SceneObject& object = boss.Object();
    ctx.Frame();
    engine::Image& bar = *boss.health.Get();
    for (float expected : {0.75f, 0.5f, 0.25f}) {
        boss.DamageEnemy(15.0f);
        EXPECT_NEAR(bar.FillAmount(), expected, kTol);
        EXPECT_FALSE(boss.isDeath);
    }
    boss.DamageEnemy(20.0f);
    EXPECT_EQ(bar.FillAmount(), 0.0f) << "never below empty";
    EXPECT_TRUE(boss.isDeath);
    // No frame has run since the killing hit: the boss is marked for removal but still there, so
    // its collider, body and animator can be read.
    EXPECT_TRUE(object.IsDestroyPending()) << "the boss goes in the frame of its death";
    EXPECT_TRUE(object.GetComponent<engine::CapsuleCollider>()->IsTrigger());
    EXPECT_TRUE(object.GetComponent<engine::RigidBody>()->IsKinematic());
    EXPECT_TRUE(boss._animator->GetTrigger("Death"));

    const auto gems = ChildrenTagged(*level, "Gem");
    ASSERT_EQ(gems.size(), 1u);
    // The small gem lies at height 0.5 whatever the boss's own height, while the big one appears
    // exactly where the boss stood.
    EXPECT_NEAR(gems.front()->GetTransform().Position().y, 0.5f, kTol);
    const auto bigGems = ChildrenTagged(*level, "BigGem");
    ASSERT_EQ(bigGems.size(), 1u);
    EXPECT_EQ(bigGems.front()->GetTransform().Position(), object.GetTransform().Position());
    EXPECT_NEAR(engine::YawOf(bigGems.front()->GetTransform().Rotation()), 45.0f, 1e-3f);

    // The end of the frame carries out the removal.
    ctx.Frame();
    EXPECT_EQ(ctx.Scene().FindFirst<game::BossMove>(), nullptr);
}

TEST_F(BossTest, HitsInTheSameStepAfterTheKillingOneChangeNothing)
{
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(6.0f, 1.0f, 6.0f));
    boss.DamageEnemy(100.0f);
    // The boss still exists in this frame, so this hit reaches it. Without a check for a boss
    // already dead it would drop a second pair of gems.
    boss.DamageEnemy(100.0f);
    EXPECT_EQ(ChildrenTagged(*level, "Gem").size(), 1u);
    EXPECT_EQ(ChildrenTagged(*level, "BigGem").size(), 1u);
}

TEST_F(BossTest, OnlyBossOnesDeathLetsBossTwoCome)
{
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        // Cleared for each boss, or the flag left by boss one would make the check on boss two
        // fail.
        clock->isFirstBossDead = false;
        game::BossMove& boss = Place(BossTemplate(number), glm::vec3(6.0f, 1.0f, 6.0f));
        ctx.Frame();
        boss.DamageEnemy(30.0f);
        EXPECT_EQ(clock->isFirstBossDead, number == 1);
        ctx.Frame();
    }
    // The gems of both rounds add up under the level root: boss two leaves a pair as well, though
    // its death does not set the flag.
    EXPECT_EQ(ChildrenTagged(*level, "Gem").size(), 2u);
    EXPECT_EQ(ChildrenTagged(*level, "BigGem").size(), 2u);
}

TEST_F(BossTest, TheWallStandsWhileABossIsThereAndNeverTwice)
{
    engine::SceneObject& source = BossTemplate(1);
    game::BossMove& first = Place(source, glm::vec3(6.0f, 1.0f, 6.0f));
    game::BossWallBehaviour* walls = game::BossWallBehaviour::singletone;
    ASSERT_NE(walls, nullptr);
    engine::SceneObject* standing = walls->newWall.Get();
    ASSERT_NE(standing, nullptr);
    // What stands in the scene is a copy; the template itself is not used up.
    EXPECT_NE(standing, wall);
    EXPECT_TRUE(standing->ActiveInScene());
    EXPECT_EQ(standing->GetTransform().Position(), glm::vec3(0.0f, 0.0f, 25.0f));

    // A second boss must find the wall already there and leave it as it is.
    Place(source, glm::vec3(-6.0f, 1.0f, 6.0f));
    EXPECT_EQ(walls->newWall.Get(), standing);
    // The inactive template has the same name but is not counted, so one means the single copy.
    EXPECT_EQ(RootsNamed(ctx.Scene(), "BossWall").size(), 1u);

    first.DamageEnemy(1000.0f);
    ctx.Frames(2);
    EXPECT_EQ(walls->newWall.Get(), nullptr) << "the wall goes with the boss";
    EXPECT_TRUE(RootsNamed(ctx.Scene(), "BossWall").empty());
}

TEST_F(BossTest, TheBarFloatsThreeUnitsAboveTheBoss)
{
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(6.0f, 1.0f, 6.0f));
    // The bar takes its place while frames run, so it is compared after two of them.
    ctx.Frames(2);
    engine::SceneObject& bar = boss.health->Object();
    const glm::vec3 expected = boss.GetTransform().Position() + glm::vec3(0.0f, 3.0f, 0.0f);
    EXPECT_NEAR(glm::distance(bar.GetTransform().Position(), expected), 0.0f, 1e-3f);
}

TEST_F(BossTest, TheClockCallsBossTwoOnlyAfterBossOneDied)
{
    engine::SceneObject& spawnerObject = Pending(ctx, "Spawner");
    auto& spawner = spawnerObject.AddComponent<game::EnemySpawner>();
    spawner.boss1 = &BossTemplate(1);
    spawner.boss2 = &BossTemplate(2);
    spawnerObject.SetActive(true);
    // Moves the clock by hand to where boss one is due, then starts it; SetUp had left it off so
    // that other tests get no bosses from it.
    clock->timer = 449.0f;
    clock->SetEnabled(true);
    ctx.Frames(3);

    // Searches again at each call, since the bosses change between the checks.
    const auto bosses = [&] { return ctx.Scene().FindAll<game::BossMove>(); };
    ASSERT_EQ(bosses().size(), 1u);
    game::BossMove& first = *bosses().front();
    EXPECT_EQ(first.bossNumber, 1);
    EXPECT_EQ(first.Object().Parent(), level);

    // Now boss two's time has come too, but its turn depends on the flag that boss one's death
    // sets.
    clock->timer = 240.0f;
    ctx.Frames(3);
    ASSERT_EQ(bosses().size(), 1u) << "boss 2 waits while boss 1 lives";

    first.DamageEnemy(1000.0f);
    ctx.Frames(3);
    ASSERT_EQ(bosses().size(), 1u);
    EXPECT_EQ(bosses().front()->bossNumber, 2);
    // Calling boss two uses the flag up, so it does not go on calling more.
    EXPECT_FALSE(clock->isFirstBossDead);
}

// ---- walking ---------------------------------------------------------------------

TEST_F(BossTest, WalksTowardsAFarPlayerOnlyWhileItsRunStatePlays)
{
    struct Case {
        const char* name;
        bool canRun;
        glm::vec3 at;
        bool running;
        float speed;
    };
    // The first two cases differ in the animator alone: both set isRun, but the boss moves at 10
    // units a second only when the run state is really playing.
    const Case cases[] = {
        {"far, run state plays", true, {0.0f, 1.0f, 30.0f}, true, 10.0f},
        {"far, run state never starts", false, {0.0f, 1.0f, 30.0f}, true, 0.0f},
        {"ten units away holds", true, {0.0f, 1.0f, 11.0f}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::BossMove& boss = Place(BossTemplate(1, false, c.canRun), c.at);
        // Puts the next throw far beyond the frames run here, so that throwing does not interfere
        // with walking.
        boss.timer = 100.0f; // no throwing here
        ctx.Frames(20);
        EXPECT_EQ(boss._animator->GetBool("isRun"), c.running);
        const glm::vec3 v = boss._rigidBody->Velocity();
        // The speed is measured along the ground; height has no part in it.
        EXPECT_NEAR(std::hypot(v.x, v.z), c.speed, 1e-3f);
        if (c.speed > 0.0f) {
            // Facing the player, it walks straight at them.
            EXPECT_LT(v.z, -9.9f);
        }
        ctx.Scene().Destroy(boss.Object());
        ctx.Frame();
    }
}

TEST_F(BossTest, AtTenUnitsOrLessItStandsEvenInTheRunState)
{
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(0.0f, 1.0f, 10.0f));
    boss.timer = 100.0f;
    ctx.Frame();
    // Forces the run state and a sideways speed, so the boss has to be stopped by its distance and
    // not by already standing still.
    boss._animator->Play("Run");
    boss._rigidBody->SetVelocity(glm::vec3(3.0f, 2.0f, 3.0f));
    // A frame of one fixed step gives the physics a single update. The boss has no gravity, so a
    // vertical speed of 2 that is left alone stays 2.
    ctx.Frame(engine::Time::kFixedStep);
    const glm::vec3 v = boss._rigidBody->Velocity();
    EXPECT_NEAR(v.x, 0.0f, kTol);
    EXPECT_NEAR(v.z, 0.0f, kTol);
    EXPECT_NEAR(v.y, 2.0f, kTol) << "the vertical velocity is kept";
    EXPECT_FALSE(boss._animator->GetBool("isRun"));
}

// ---- throwing --------------------------------------------------------------------

/// Scaled seconds at which the number of live grenades went up, and by how much.
struct Throws {
    // The two lists run side by side: counts[i] is how many grenades appeared at times[i].
    std::vector<float> times;
    std::vector<size_t> counts;
};

TEST_F(BossTest, BossOneThrowsAFanEveryTwoSecondsFromThreeSecondsAfterPlacement)
{
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(5.0f, 1.0f, 5.0f));
    const double placed = ctx.Scene().GetTime().time;
    Throws seen;
    size_t last = 0;
    bool triggered = false;
    double triggerAt = 0.0;
    float previous = boss.timer;
    while (ctx.Scene().GetTime().time - placed < 8.0) {
        ctx.Frame();
        // The timer otherwise moves by a frame's length at a time, so a rise of more than 0.5 can
        // only be the reset that comes with the trigger.
        if (!triggered && boss.timer > previous + 0.5f) {
            triggered = true; // the "Granade" trigger set the timer back to 2
            triggerAt = ctx.Scene().GetTime().time - placed;
        }
        previous = boss.timer;
        // These grenades do not explode, so the number does not fall and a change means a new
        // throw.
        const size_t now = Grenades();
        if (now != last) {
            seen.times.push_back(float(ctx.Scene().GetTime().time - placed));
            seen.counts.push_back(now - last);
            last = now;
        }
    }
    // The trigger comes at 3 s and the throw 0.4 s after it; with two seconds between throws that
    // gives 3.4, 5.4 and 7.4, and the next one, at 9.4, lies beyond the 8 s watched.
    EXPECT_NEAR(triggerAt, 3.0, 0.05);
    ASSERT_EQ(seen.times.size(), 3u) << "throws at about 3.4, 5.4 and 7.4 seconds";
    // To the frame and the physics step: each cycle may run a frame long.
    EXPECT_NEAR(seen.times[0] - triggerAt, 0.4f, 0.04f);
    EXPECT_NEAR(seen.times[0], 3.4f, 0.06f);
    EXPECT_NEAR(seen.times[1] - seen.times[0], 2.0f, 0.06f);
    EXPECT_NEAR(seen.times[2] - seen.times[1], 2.0f, 0.06f);
    for (size_t n : seen.counts) {
        EXPECT_EQ(n, 3u) << "three grenades a throw";
    }
}

TEST_F(BossTest, ABossKilledBeforeItsThrowLeavesThrowsNothing)
{
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(5.0f, 1.0f, 5.0f));
    while (boss.timer <= 1.5f) {
        ctx.Frame();
    }
    // The throw follows its trigger by 0.4 s, so in the second that is run next a throw still
    // waiting would leave its grenades behind.
    boss.DamageEnemy(1000.0f);
    ctx.Seconds(1.0f);
    EXPECT_EQ(Grenades(), 0u);
}

TEST_F(BossTest, BossTwoThrowsBurstsOfThirtyOneThenWaitsFourSeconds)
{
    Place(BossTemplate(2), glm::vec3(5.0f, 1.0f, 5.0f));
    const double placed = ctx.Scene().GetTime().time;
    std::vector<float> times;
    size_t last = 0;
    // Twelve seconds are enough: 3 before the burst, at most 3 for its thirty gaps of under 0.1 s,
    // and 4 for the pause.
    while (ctx.Scene().GetTime().time - placed < 12.0) {
        ctx.Frame();
        const size_t now = Grenades();
        // Goes up in threes, so a fan of three grenades is written down as one throw.
        for (size_t i = last; i < now; i += 3) {
            times.push_back(float(ctx.Scene().GetTime().time - placed));
        }
        EXPECT_LE(now - last, 3u) << "one throw a frame at most";
        last = now;
    }
    ASSERT_GE(times.size(), 32u);
    EXPECT_NEAR(times[0], 3.0f, 0.05f);
    // Checks the gaps between throws 1 and 31. Entry 31, the first throw of the next burst, is
    // measured against entry 30 below.
    for (size_t i = 1; i < 31; ++i) {
        EXPECT_LT(times[i] - times[i - 1], 0.1f) << "throw " << i + 1 << " is part of the burst";
    }
    EXPECT_NEAR(times[31] - times[30], 4.0f, 0.06f) << "93 grenades, then the pause";
    // The total divides by three, so no throw put out part of a fan.
    EXPECT_EQ(last % 3, 0u);
}

TEST_F(BossTest, TheFanGoesAlongTheRightAxisAndFortyFiveDegreesEitherSide)
{
    settings->SetEasyLevel();
    game::BossMove& boss = Place(BossTemplate(1), glm::vec3(0.0f, 1.0f, 8.0f));
    boss.timer = 100.0f;
    ctx.Frame();
    // A grenade held unrotated at the boss's hand, without gravity, for clean arithmetic.
    engine::SceneObject& held = GrenadeTemplate(&boss.Object(), false, false);
    held.GetTransform().SetPosition(glm::vec3(0.0f, 2.0f, 8.0f));
    // Set after parenting, in world terms, so the boss's own turn drops out and the grenade's
    // right axis is +x.
    held.GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    boss.granade = &held;
    // Measured from the positions the throw is about to use, because the upward force grows with
    // this distance.
    const float d = glm::distance(player->GetTransform().Position(), boss.GetTransform().Position());

    // Called directly, without the timer or the animation.
    boss.ThrowGranade();
    const auto thrown = RootsNamed(ctx.Scene(), "Granade");
    ASSERT_EQ(thrown.size(), 3u);
    for (engine::SceneObject* g : thrown) {
        EXPECT_EQ(g->Parent(), nullptr) << "grenades are not parented under the level root";
        EXPECT_EQ(g->GetTransform().Position(), glm::vec3(0.0f, 2.0f, 8.0f));
    }
    ctx.Frame(engine::Time::kFixedStep); // one step: velocity = force x 0.02 / mass
    // At 8 units the lift is 20 * 8 * 0.02 = 3.2. Sideways, the middle grenade gets 30, which is a
    // force of 1500 over one step of 0.02 s at mass 1, and the outer two get 14 along x and 14
    // along z, to either side.
    const float up = 20.0f * d * 0.02f;
    const glm::vec3 expected[] = {{30.0f, up, 0.0f}, {14.0f, up, 14.0f}, {14.0f, up, -14.0f}};
    // Compares by position in the list, so the grenades have to come in the order thrown:
    // straight, then +z, then -z.
    for (size_t i = 0; i < 3; ++i) {
        const glm::vec3 v = thrown[i]->GetComponent<engine::RigidBody>()->Velocity();
        EXPECT_NEAR(v.x, expected[i].x, 1e-3f) << "grenade " << i;
        EXPECT_NEAR(v.y, expected[i].y, 1e-3f) << "grenade " << i;
        EXPECT_NEAR(v.z, expected[i].z, 1e-3f) << "grenade " << i;
    }
}

// ---- grenades --------------------------------------------------------------------

class GranadeTest : public BossTest {
protected:
    /// A live grenade dropped from a little height at `x` along the ground.
    engine::SceneObject& Drop(float x)
    {
        engine::SceneObject& g = GrenadeTemplate(nullptr, true, true);
        // The player stands at the origin, so x is also the distance along the ground from them.
        g.GetTransform().SetPosition(glm::vec3(x, 0.6f, 0.0f));
        g.SetActive(true);
        return g;
    }
};

TEST_F(GranadeTest, ALandedGrenadeExplodesTwoSecondsLaterAndHurtsAClosePlayerOnce)
{
    // A second collider on the player: still one hit. The shield counts hits without a grace time.
    ctx.Object("Backpack", player).AddComponent<engine::SphereCollider>().radius = 0.4f;
    health->isShield = true;
    // Ten hits of reserve, so the shield does not run out and a second hit would show as 8.
    health->shieldLevel = 10;

    engine::SceneObject& near = Drop(2.0f);
    // Kept as a reference that turns null when the object goes, because this grenade is gone
    // before it is looked at again.
    const engine::ObjectRef farRef(Drop(8.0f));
    // A grenade that has landed becomes kinematic; that moment is when its fuse starts. The
    // assertion ends the test if it does not come.
    while (!near.GetComponent<engine::RigidBody>()->IsKinematic()) {
        ctx.Frame();
        ASSERT_LT(ctx.Scene().GetTime().time, 5.0) << "the grenade never landed";
    }
    const double landed = ctx.Scene().GetTime().time;
    engine::SceneObject* marker = near.Child(0);
    EXPECT_TRUE(marker->ActiveInScene());
    // The marker lies flat on the ground however the grenade itself is turned.
    EXPECT_EQ(marker->GetTransform().Rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // Just short of the two seconds: the grenade is still there and nobody has been hurt.
    ctx.Seconds(1.9f);
    EXPECT_FALSE(near.IsDestroyPending());
    EXPECT_EQ(health->shieldLevel, 10);
    const engine::ObjectRef nearRef(near);
    // Ends when the grenade is gone, or after 2.5 s if it does not explode, and the check below
    // then fails on the time.
    while (nearRef.Get() != nullptr && ctx.Scene().GetTime().time - landed < 2.5) {
        ctx.Frame();
    }
    EXPECT_NEAR(ctx.Scene().GetTime().time - landed, 2.0, 0.05);
    EXPECT_EQ(health->shieldLevel, 9) << "one hit of the near grenade; the far one does no harm";

    // Leaves time for the far grenade's fuse as well, so the unchanged shield covers both
    // explosions.
    ctx.Seconds(0.5f);
    EXPECT_EQ(health->shieldLevel, 9);
    EXPECT_EQ(nearRef.Get(), nullptr);
    EXPECT_EQ(farRef.Get(), nullptr) << "the far one exploded too";
    const auto blasts = RootsNamed(ctx.Scene(), "Explosion");
    ASSERT_EQ(blasts.size(), 2u);
    // The blasts are copies enlarged to one and a half times; the inactive template is not among
    // them.
    EXPECT_EQ(blasts.front()->GetTransform().LocalScale(), glm::vec3(1.5f));
}

TEST_F(GranadeTest, AnUnshieldedPlayerLosesPointThree)
{
    Drop(1.0f);
    // Covers the short fall and the two-second fuse. One hit then takes the full bar from 1.0 to
    // 0.7.
    ctx.Seconds(3.0f);
    EXPECT_NEAR(healthBar->FillAmount(), 0.7f, kTol);
}

TEST_F(GranadeTest, TwoPatchesOfGroundLightOneFuse)
{
    health->isShield = true;
    health->shieldLevel = 10;
    // Without gravity it hangs five units up and meets no real ground, so the contacts given by
    // hand are the ones that count.
    engine::SceneObject& g = GrenadeTemplate(nullptr, true, false);
    g.GetTransform().SetPosition(glm::vec3(1.0f, 5.0f, 0.0f));
    g.SetActive(true);
    engine::SceneObject& ground = ctx.Object("Patch");
    ground.SetTag("Ground");
    engine::Contact contact;
    contact.other = &ground;
    ctx.Scene().DeliverTriggerContact(g, contact);
    ctx.Frame();
    // The second contact arrives while the fuse is already burning. It must not start another one,
    // or there would be two blasts.
    ctx.Scene().DeliverTriggerContact(g, contact);
    ctx.Seconds(3.0f);
    EXPECT_EQ(RootsNamed(ctx.Scene(), "Explosion").size(), 1u);
    EXPECT_EQ(health->shieldLevel, 10) << "five units up: out of reach";

    engine::SceneObject& other = GrenadeTemplate(nullptr, true, false);
    other.GetTransform().SetPosition(glm::vec3(-1.0f, 5.0f, 0.0f));
    other.SetActive(true);
    const engine::ObjectRef otherRef(other);
    engine::Contact notGround;
    // This object has no Ground tag, which is what sets it apart from the patch. After three
    // seconds, longer than the fuse, the grenade must still be there.
    notGround.other = &ctx.Object("NotGround");
    ctx.Scene().DeliverTriggerContact(other, notGround);
    ctx.Seconds(3.0f);
    EXPECT_NE(otherRef.Get(), nullptr) << "only the ground lights the fuse";
}

} // namespace
