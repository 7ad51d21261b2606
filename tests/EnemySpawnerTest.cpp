/*
 * Drives the enemy spawner through whole battles and checks when, where and from which list
 * enemies appear. One helper sets the spawner up with a differently named template per wave,
 * another runs frames and notes new entries in its list, so a test can compare frame numbers,
 * names and positions with the wave timetable. Frames are counted at sixty to the second.
 * Activation is the start of a battle: it counts the battle, clears the old enemies and resets the
 * clock. Bosses and the ultimate are called directly, outside the timetable.
 */
#include "support/EnemyFixtures.h"

#include "Scripts/EnemySpawner.h"
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using enemytest::Arena;

namespace {

/// A bare template that only carries a name, kept out of the scene.
engine::TemplateRef Template(Arena& arena, const char* name, bool active = true)
{
    engine::SceneObject& t = arena.Scene().CreateDetached(name);
    // The boss templates are passed in switched off, yet their clones must turn up switched on, so
    // the spawner cannot rely on this flag.
    t.SetActive(active);
    return t;
}

/// The spawner with one template per wave ("W0" .. "W3") and two switched-off boss templates.
game::EnemySpawner& Spawner(Arena& arena)
{
    engine::SceneObject& o = arena.Object("Spawner");
    // Switching on starts the battle, so the object stays off until the lists and bosses are
    // filled in.
    o.SetActive(false);
    auto& s = o.AddComponent<game::EnemySpawner>();
    s.enemies0 = {Template(arena, "W0")};
    s.enemies1 = {Template(arena, "W1")};
    s.enemies2 = {Template(arena, "W2")};
    s.enemies3 = {Template(arena, "W3")};
    s.boss1 = Template(arena, "Boss1", false);
    s.boss2 = Template(arena, "Boss2", false);
    o.SetActive(true);
    return s;
}

struct Spawn {
    int frame;
    std::string name;
    glm::vec3 position;
};

/// Runs frames, noting every enemy the spawner lists the frame it appears.
std::vector<Spawn> Record(Arena& arena, game::EnemySpawner& spawner, int frames, bool everyFrame = false)
{
    std::vector<Spawn> out;
    // Starts at the present size, so enemies from before the call are not reported. The list may
    // not be cleared during a recording: known would stay above the new size and hide what
    // follows.
    size_t known = spawner.enemies.size();
    for (int f = 1; f <= frames; ++f) {
        if (everyFrame) {
            // Makes a spawn due in the coming frame, whatever the interval.
            spawner.timer = 0.0f;
        }
        arena.Frame();
        for (; known < spawner.enemies.size(); ++known) {
            const engine::SceneObject* e = spawner.enemies[known].Get();
            if (e != nullptr) {
                out.push_back({f, e->Name(), e->GetTransform().Position()});
            }
        }
    }
    return out;
}

// Seconds since activation: wave 0 lasts 10 s, waves 1 and 2 last 120 s each, and a limit belongs
// to the later wave, so 130 gives wave 2.
int WaveAt(float seconds) { return seconds < 10.0f ? 0 : seconds < 130.0f ? 1 : seconds < 250.0f ? 2 : 3; }

// Per wave, in frames: 1.0, 0.8, 0.6 and 0.3 s.
constexpr int kIntervalFrames[] = {60, 48, 36, 18};

} // namespace

TEST(EnemySpawner, SpawnTimingFollowsTheFourWaves)
{
    Arena arena;
    arena.Player();
    auto& spawner = Spawner(arena);
    const std::vector<Spawn> spawns = Record(arena, spawner, 255 * 60);

    ASSERT_GT(spawns.size(), 12u);
    // Wave 0: at 0.8, 1.8 .. 9.8 seconds, to the frame.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(spawns[k].name, "W0");
        EXPECT_NEAR(spawns[k].frame, 48 + 60 * k, 1) << "spawn " << k;
    }
    // The next is due at 10.8 and already comes from wave 1.
    EXPECT_EQ(spawns[10].name, "W1");
    EXPECT_NEAR(spawns[10].frame, 648, 1);

    int seen[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < spawns.size(); ++i) {
        const float t = static_cast<float>(spawns[i].frame) / 60.0f;
        // Templates are named W0 to W3, so the second character is the wave.
        const int wave = spawns[i].name[1] - '0';
        ++seen[wave];
        // Away from the wave changes the list follows the clock since activation.
        if (WaveAt(t - 0.1f) == WaveAt(t + 0.1f)) {
            EXPECT_EQ(wave, WaveAt(t)) << "spawn " << i << " at " << t << " s";
        }
        // The next attempt is a whole interval of the spawning wave later.
        if (i + 1 < spawns.size()) {
            EXPECT_NEAR(spawns[i + 1].frame - spawns[i].frame, kIntervalFrames[wave], 1) << "after spawn " << i;
        }
    }
    EXPECT_EQ(seen[0], 10);
    // 120 s at 0.8 s apart make 150, and at 0.6 s apart 200; the last wave has about 5 s, some 16
    // spawns.
    EXPECT_NEAR(seen[1], 150, 2);
    EXPECT_NEAR(seen[2], 200, 2);
    EXPECT_GT(seen[3], 10);
    EXPECT_GE(spawner.spawnIteration, 3);
    // Every clone hangs under the level root, switched on.
    for (const engine::ObjectRef& e : spawner.enemies) {
        ASSERT_NE(e.Get(), nullptr);
        EXPECT_EQ(e->Parent(), arena.level);
        EXPECT_TRUE(e->ActiveInScene());
    }
}

TEST(EnemySpawner, SpawnsLieInTheTwoDiagonalSquaresAtHeightOne)
{
    Arena arena;
    const glm::vec3 player(3.0f, 1.7f, -4.0f);
    arena.Player(player);
    auto& spawner = Spawner(arena);
    // A spawn in every frame gives about 400 samples. The templates carry no collider, so earlier
    // enemies do not block later spots.
    const std::vector<Spawn> spawns = Record(arena, spawner, 400, true);
    ASSERT_GE(spawns.size(), 399u);

    int positive = 0;
    int negative = 0;
    for (const Spawn& s : spawns) {
        const float dx = s.position.x - player.x;
        const float dz = s.position.z - player.z;
        EXPECT_FLOAT_EQ(s.position.y, 1.0f);
        EXPECT_GE(std::fabs(dx), 10.0f);
        EXPECT_LE(std::fabs(dx), 20.0f);
        EXPECT_GE(std::fabs(dz), 10.0f);
        EXPECT_LE(std::fabs(dz), 20.0f);
        // Both offsets have the same sign, which leaves two of the four squares around the player.
        ASSERT_EQ(dx > 0.0f, dz > 0.0f) << "dx " << dx << " dz " << dz;
        (dx > 0.0f ? positive : negative) += 1;
    }
    EXPECT_GT(positive, 150);
    EXPECT_GT(negative, 150);
    EXPECT_FLOAT_EQ(std::fabs(spawner.numb), 20.0f);
}

namespace {

struct SpotCase {
    const char* label;
    std::optional<bool> positiveBlock; // none, solid (false) or trigger (true)
    std::optional<bool> negativeBlock;
    bool positiveUsed;
    bool negativeUsed;
};

class SpawnerFreeSpot : public ::testing::TestWithParam<SpotCase> {};

void Block(Arena& arena, float sign, bool trigger)
{
    engine::SceneObject& b = arena.Object("Block", nullptr, glm::vec3(15.0f * sign, 1.0f, 15.0f * sign));
    auto& box = b.AddComponent<engine::BoxCollider>();
    box.SetSize(glm::vec3(10.6f, 1.0f, 10.6f));
    box.SetTrigger(trigger);
}

} // namespace

TEST_P(SpawnerFreeSpot, AnyColliderAtTheSpotRefusesIt)
{
    const SpotCase& c = GetParam();
    Arena arena;
    arena.Player();
    if (c.positiveBlock) {
        Block(arena, 1.0f, *c.positiveBlock);
    }
    if (c.negativeBlock) {
        Block(arena, -1.0f, *c.negativeBlock);
    }
    auto& spawner = Spawner(arena);
    const std::vector<Spawn> spawns = Record(arena, spawner, 600);

    int positive = 0;
    int negative = 0;
    for (const Spawn& s : spawns) {
        (s.position.x > 0.0f ? positive : negative) += 1;
    }
    EXPECT_EQ(positive > 0, c.positiveUsed);
    EXPECT_EQ(negative > 0, c.negativeUsed);
    if (!c.positiveUsed && !c.negativeUsed) {
        // Nothing spawned, and the spawner keeps trying every frame.
        EXPECT_TRUE(spawner.enemies.empty());
        EXPECT_LE(spawner.timer, 0.0f);
    } else {
        // Due at 0.8 to 9.8 s, ten spawns fit into 600 frames. A refused spot is tried again the
        // next frame, so one blocked square does not cost a whole interval.
        EXPECT_EQ(spawns.size(), 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Spots, SpawnerFreeSpot,
                         ::testing::Values(SpotCase{"NothingInTheWay", std::nullopt, std::nullopt, true, true},
                                           SpotCase{"SolidBlock", false, std::nullopt, false, true},
                                           SpotCase{"TriggerVolume", true, std::nullopt, false, true},
                                           SpotCase{"BothSquaresBlocked", false, true, false, false}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(EnemySpawner, EmptyWaveSpawnsNothingUntilTheNextWave)
{
    Arena arena;
    arena.Player();
    auto& spawner = Spawner(arena);
    // Emptied before a frame has run, so wave 0 has nothing to offer when the first spawn falls
    // due.
    spawner.enemies0.clear();
    const std::vector<Spawn> spawns = Record(arena, spawner, 11 * 60);
    ASSERT_FALSE(spawns.empty());
    EXPECT_EQ(spawns[0].name, "W1");
    // Due since 0.8 s, it comes the first frame wave 1 is in force.
    EXPECT_NEAR(spawns[0].frame, 600, 1);
}

namespace {

enum class Spot { Free, Solid, Trigger };

struct BossCase {
    const char* label;
    int boss;
    Spot diagonals;
    bool placed;
};

class SpawnerBoss : public ::testing::TestWithParam<BossCase> {};

} // namespace

TEST_P(SpawnerBoss, PlacedNearThePlayerUnlessASolidColliderIsInTheWay)
{
    const BossCase& c = GetParam();
    Arena arena;
    const glm::vec3 player(2.0f, 1.0f, 3.0f);
    arena.Player(player);
    if (c.diagonals != Spot::Free) {
        // Boss 1 goes to a diagonal spot 5 away on both axes; posts on all four diagonals make the
        // outcome the same whichever is picked.
        for (float sx : {-5.0f, 5.0f}) {
            for (float sz : {-5.0f, 5.0f}) {
                auto& s = arena.Object("Post", nullptr, player + glm::vec3(sx, 0.0f, sz))
                              .AddComponent<engine::SphereCollider>();
                s.SetRadius(0.3f);
                s.SetTrigger(c.diagonals == Spot::Trigger);
            }
        }
    }
    // A solid post right where boss 2 goes does not matter: only the diagonal is tested.
    arena.Object("Post", nullptr, player + glm::vec3(5.0f, 0.0f, 0.0f)).AddComponent<engine::SphereCollider>();
    auto& spawner = Spawner(arena);
    // Keeps the ordinary waves out of the way, so the list stays empty unless a boss were added to
    // it.
    spawner.timer = 1000.0f;
    arena.Frame();

    const bool placed = c.boss == 1 ? spawner.SpawnBoss1() : spawner.SpawnBoss2();
    EXPECT_EQ(placed, c.placed);
    arena.Frame();
    engine::SceneObject* boss = arena.level->FindChild(c.boss == 1 ? "Boss1" : "Boss2");
    ASSERT_EQ(boss != nullptr, c.placed);
    EXPECT_TRUE(spawner.enemies.empty()) << "bosses are not listed";
    // A refused boss leaves no object to look at, and that was the expected result.
    if (boss == nullptr) {
        return;
    }
    EXPECT_TRUE(boss->ActiveInScene());
    const glm::vec3 d = boss->GetTransform().Position() - player;
    if (c.boss == 1) {
        EXPECT_FLOAT_EQ(std::fabs(d.x), 5.0f);
        EXPECT_FLOAT_EQ(std::fabs(d.z), 5.0f);
        EXPECT_FLOAT_EQ(d.y, 0.0f);
    } else {
        EXPECT_NEAR(d.x, 5.0f, 1e-5f);
        EXPECT_NEAR(d.y, 0.0f, 1e-5f);
        EXPECT_NEAR(d.z, 0.0f, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Bosses, SpawnerBoss,
                         ::testing::Values(BossCase{"Boss1Free", 1, Spot::Free, true},
                                           BossCase{"Boss1Blocked", 1, Spot::Solid, false},
                                           BossCase{"Boss1OnlyTriggers", 1, Spot::Trigger, true},
                                           BossCase{"Boss2Free", 2, Spot::Free, true},
                                           BossCase{"Boss2Blocked", 2, Spot::Solid, false},
                                           BossCase{"Boss2OnlyTriggers", 2, Spot::Trigger, true}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(EnemySpawner, BossIsNotReportedPlacedWithoutATemplate)
{
    Arena arena;
    arena.Player();
    auto& spawner = Spawner(arena);
    // Nothing stands in the way here, so the missing template alone has to give the false.
    spawner.boss1 = engine::TemplateRef();
    arena.Frame();
    EXPECT_FALSE(spawner.SpawnBoss1());
}

namespace {

struct CountCase {
    std::optional<int> stored;
    int expected;
};

class SpawnerBattleCount : public ::testing::TestWithParam<CountCase> {};

} // namespace

TEST_P(SpawnerBattleCount, EachActivationCountsOneBattle)
{
    Arena arena;
    if (GetParam().stored) {
        // Stored before the spawner is made, because the helper switches it on and that already
        // adds one.
        arena.store.SetInt(game::keys::BATTLE_COUNT, *GetParam().stored);
    }
    arena.Player();
    auto& spawner = Spawner(arena);
    EXPECT_EQ(arena.store.GetInt(game::keys::BATTLE_COUNT), GetParam().expected);
    arena.Frame();
    // Switching off leaves the count alone; switching on again adds one more.
    spawner.Object().SetActive(false);
    EXPECT_EQ(arena.store.GetInt(game::keys::BATTLE_COUNT), GetParam().expected);
    spawner.Object().SetActive(true);
    EXPECT_EQ(arena.store.GetInt(game::keys::BATTLE_COUNT), GetParam().expected + 1);
}

// A missing entry counts from 0, and a negative one goes up by one like the others: -10000 becomes
// -9999.
INSTANTIATE_TEST_SUITE_P(Counts, SpawnerBattleCount,
                         ::testing::Values(CountCase{std::nullopt, 1}, CountCase{0, 1}, CountCase{4, 5},
                                           CountCase{-10000, -9999}));

TEST(EnemySpawner, ActivationClearsLeftoversAndRestartsTheWaves)
{
    Arena arena;
    arena.Player();
    auto& spawner = Spawner(arena);
    // 15 s reach into wave 1: ten spawns from wave 0 and several from wave 1.
    Record(arena, spawner, 15 * 60);
    ASSERT_GT(spawner.enemies.size(), 10u);
    EXPECT_EQ(spawner.spawnIteration, 1);
    // A copy, since activation empties the spawner's own list and the old enemies are checked
    // afterwards.
    std::vector<engine::ObjectRef> old = spawner.enemies;

    // The battle ends; one leftover is already gone, the others are still live.
    spawner.Object().SetActive(false);
    // Leaves an entry in the list whose object is gone, which the clearing has to cope with.
    arena.Scene().Destroy(old.front());
    arena.Frame();
    spawner.Object().SetActive(true);
    EXPECT_TRUE(spawner.enemies.empty());
    EXPECT_FLOAT_EQ(spawner.timer, 0.8f);
    EXPECT_FLOAT_EQ(spawner.maxTimer, 1.0f);
    EXPECT_FLOAT_EQ(spawner.changeSpawner, 10.0f);
    EXPECT_EQ(spawner.spawnIteration, 0);
    EXPECT_FLOAT_EQ(spawner.numb, 20.0f);

    const std::vector<Spawn> spawns = Record(arena, spawner, 60);
    for (const engine::ObjectRef& e : old) {
        EXPECT_EQ(e.Get(), nullptr);
    }
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].name, "W0");
    EXPECT_NEAR(spawns[0].frame, 48, 1);
}

TEST(EnemySpawner, SpawningStandsStillWhilePaused)
{
    Arena arena;
    arena.Player();
    auto& spawner = Spawner(arena);
    arena.Frames(30);
    arena.Scene().SetTimeScale(0.0f);
    const float timer = spawner.timer;
    const float change = spawner.changeSpawner;
    // 600 frames would be ten seconds and about ten spawns if time were running.
    EXPECT_TRUE(Record(arena, spawner, 600).empty());
    EXPECT_EQ(spawner.timer, timer);
    EXPECT_EQ(spawner.changeSpawner, change);
}

namespace {

struct UltimateScene {
    // Declared first, so it is destroyed last and outlives the pointers into it.
    Arena arena;
    game::EnemySpawner* spawner = nullptr;
    engine::SceneObject* ground = nullptr;
    engine::TemplateRef decal;

    UltimateScene()
    {
        arena.Player();
        arena.Gems();
        ground = arena.Scene().FindPath("/Ground");
        decal = Template(arena, "Decal", false);
        // Made last, because making it starts the battle clock.
        spawner = &Spawner(arena);
    }
};

} // namespace

TEST(EnemySpawner, UltimateLaysTheDecalAtOnceAndClearsTheFieldTwoSecondsLater)
{
    UltimateScene u;
    Arena& arena = u.arena;
    Record(arena, *u.spawner, 3 * 60);
    // Spawned at 0.8, 1.8 and 2.8 s. The second is then destroyed, but its entry must not yield a
    // gem.
    ASSERT_EQ(u.spawner->enemies.size(), 3u);
    arena.Scene().Destroy(u.spawner->enemies[1]);
    arena.Frame();
    // Not in the list: survives the strike.
    engine::SceneObject& boss = arena.Object("Boss", arena.level);

    const glm::vec3 impact(4.0f, 0.3f, -6.0f);
    u.spawner->UseUltimate(u.decal, u.ground->Ref(), impact);
    engine::SceneObject* decal = arena.Scene().FindPath("/Decal");
    ASSERT_NE(decal, nullptr);
    EXPECT_TRUE(decal->ActiveInScene());
    const glm::vec3 at = decal->GetTransform().Position();
    EXPECT_FLOAT_EQ(at.x, impact.x);
    EXPECT_FLOAT_EQ(at.z, impact.z);
    // The height comes from the ground, lifted by 0.01, and not from the impact's 0.3.
    EXPECT_NEAR(at.y, u.ground->GetTransform().Position().y + 0.01f, 1e-6f);
    const float yaw = engine::YawOf(decal->GetTransform().Rotation());
    // The yaw is a whole number of degrees.
    EXPECT_NEAR(yaw, std::round(yaw), 1e-2f);

    // Spawning goes on during the wait; those enemies are cleared too.
    const std::vector<Spawn> during = Record(arena, *u.spawner, 118);
    EXPECT_EQ(during.size(), 2u);
    EXPECT_EQ(arena.GemCount(), 0u);
    const std::vector<engine::ObjectRef> listed = u.spawner->enemies;
    const int cleared = arena.FramesUntil([&] { return u.spawner->enemies.empty(); }, 3);
    ASSERT_GT(cleared, 0);
    // Three before the strike and two during the wait make five, less the one destroyed by hand.
    EXPECT_EQ(arena.GemCount(), 4u) << "one gem per live listed enemy";
    for (const engine::ObjectRef& e : listed) {
        EXPECT_EQ(e.Get(), nullptr);
    }
    EXPECT_NE(arena.Scene().Get(boss.Id()), nullptr);

    // The next enemy comes six seconds after the clearing.
    const std::vector<Spawn> after = Record(arena, *u.spawner, 7 * 60);
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(after[0].frame, 360, 1);
}

TEST(EnemySpawner, UltimateWaitsOnScaledTimeAndStopsWithTheBattle)
{
    UltimateScene u;
    Arena& arena = u.arena;
    Record(arena, *u.spawner, 2 * 60);
    ASSERT_EQ(u.spawner->enemies.size(), 2u);
    u.spawner->UseUltimate(u.decal, u.ground->Ref(), glm::vec3(0.0f));

    arena.Scene().SetTimeScale(0.0f);
    // Far longer than the two-second wait, yet nothing is cleared while time stands still.
    arena.Seconds(5.0f);
    EXPECT_EQ(u.spawner->enemies.size(), 2u);
    arena.Scene().SetTimeScale(1.0f);

    // Switched off during the wait: the routine ends without clearing.
    arena.Seconds(1.0f);
    u.spawner->Object().SetActive(false);
    // Taken after the switch-off, since another enemy has come in the second before it.
    const std::vector<engine::ObjectRef> listed = u.spawner->enemies;
    // Runs past the moment the clearing would have been due, one second from here.
    arena.Seconds(3.0f);
    EXPECT_EQ(arena.GemCount(), 0u);
    for (const engine::ObjectRef& e : listed) {
        EXPECT_NE(e.Get(), nullptr);
    }
}
