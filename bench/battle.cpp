// One whole battle frame (components, physics steps, contacts) with a crowd
// of ordinary enemies chasing the player, the player's gun firing and its
// bullets in flight. Reports the median and the 90th percentile of single
// frames, so that the frames with a physics step and those without are not
// averaged away. BattleFrameWithWeapons adds the four upgrade weapons at
// their fifth pick (the drone, mines, the air strike, the brick walls); a
// further case times the ultimate strike clearing the crowd.
#include "tests/support/EnemyFixtures.h"
#include "tests/support/WeaponFixtures.h"

#include "Scripts/Brick.h"
#include "Scripts/BrickUpgrade.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/Gem.h"
#include "Scripts/Shooting.h"
#include "Scripts/StanEnemy.h"
#include "Scripts/SpawnGem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

/// The arena: a wide ground, the player with its gun and health bar, the gem
/// dropper, and `count` enemies on a disc around the player, far enough apart
/// not to start inside one another.
struct Battle {
    enemytest::Arena arena{false};
    game::Shooting* gun = nullptr;
    engine::SceneObject* player = nullptr;
    engine::SceneObject* enemy = nullptr;
    int count = 0;

    explicit Battle(int enemies, bool stunnable = false) : count(enemies)
    {
        arena.Ground(400.0f);
        arena.PlayerLevel(6); // two bullets a shot
        arena.HealthBar();
        arena.Gems();
        player = &arena.Player();

        engine::SceneObject& muzzle = arena.Object("Gun", player, glm::vec3(0.0f, 1.5f, 0.0f));
        muzzle.SetActive(false);
        gun = &muzzle.AddComponent<game::Shooting>();
        gun->bullet = arena.BulletTemplate(true, 1.0f);
        gun->spawnPoint = muzzle;
        gun->gun = muzzle;
        muzzle.SetActive(true);

        // Enemies that do not die of bullets, so that the crowd keeps its size.
        enemy = &arena.EnemyTemplate("Runner", 1e9f);
        if (stunnable) {
            enemy->AddComponent<game::StanEnemy>();
        }
        constexpr float kSpacing = 2.2f;
        constexpr float kInner = 6.0f;
        int placed = 0;
        for (int ring = 0; placed < count; ++ring) {
            const float radius = kInner + kSpacing * static_cast<float>(ring);
            const int around = static_cast<int>(2.0f * 3.14159265f * radius / kSpacing);
            for (int i = 0; i < around && placed < count; ++i, ++placed) {
                const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(around);
                Place(glm::vec3(radius * std::sin(a), 1.0f, radius * std::cos(a)));
            }
            outer_ = radius + kSpacing;
        }
    }

    /// An enemy under the level root, as the spawner leaves them.
    void Place(glm::vec3 at) { arena.Enemy(at, enemy).SetParent(arena.level, true); }

    /// Puts back, at the edge of the crowd, the enemies the weapons destroyed
    /// (as the spawner keeps bringing more in a battle).
    void TopUp()
    {
        const int missing = count - static_cast<int>(arena.Scene().FindAll<game::EnemyMove>().size());
        for (int i = 0; i < missing; ++i) {
            const float a = 2.0f * 3.14159265f * static_cast<float>(refills_++ % 360) / 360.0f;
            Place(glm::vec3(outer_ * std::sin(a), 1.0f, outer_ * std::cos(a)));
        }
    }

private:
    float outer_ = 0.0f;
    int refills_ = 0;
};

/// Which weapons a run arms, as bits of its second argument.
enum Weapon : int { kDrone = 1, kMines = 2, kAirStrike = 4, kWalls = 8, kAllWeapons = 15 };

/// The chosen weapons at their fifth pick, with the clean-ups the content
/// gives their clones: the drone, the mine layer, the air strike, every wall.
void ArmFully(Battle& battle, int weapons)
{
    enemytest::Arena& arena = battle.arena;
    weapontest::DroneRig drone = weapontest::Drone(arena, *battle.player);
    game::DroneUpgrade& droneItem = drone.Item(arena);
    if (weapons & kDrone) {
        droneItem.Upgrade();
        arena.Frame(); // the drone's first run records its damage
    }

    weapontest::MineRig mines = weapontest::Mines(arena, *battle.player);
    mines.mine->AddComponent<engine::Lifetime>().seconds = 30.0f;

    weapontest::AirStrikeRig air = weapontest::AirStrike(arena, *battle.player);
    air.bomb->AddComponent<engine::Lifetime>().seconds = 6.0f;
    air.decal->AddComponent<engine::Lifetime>().seconds = 8.0f;
    air.corpse->AddComponent<engine::Lifetime>().seconds = 7.0f;
    if (weapons & kAirStrike) {
        air.strike->Object().SetActive(true);
    }

    engine::SceneObject& item = arena.Object("BrickItem");
    item.SetActive(false);
    auto& bricks = item.AddComponent<game::BrickUpgrade>();
    const glm::vec3 spots[] = {{0.0f, 0.0f, 7.0f}, {-7.0f, 0.0f, -4.0f}, {3.0f, 0.0f, -5.0f}, {8.0f, 0.0f, 1.0f}};
    for (const glm::vec3& at : spots) {
        engine::SceneObject& wall = arena.Object("Wall", nullptr, at);
        wall.SetActive(false);
        auto& solid = wall.AddComponent<engine::BoxCollider>();
        solid.SetSize(glm::vec3(4.0f, 1.6f, 0.6f));
        solid.centre = glm::vec3(0.0f, 0.8f, 0.0f);
        auto& trigger = wall.AddComponent<engine::BoxCollider>();
        trigger.SetSize(glm::vec3(4.8f, 1.6f, 1.4f));
        trigger.centre = glm::vec3(0.0f, 0.8f, 0.0f);
        trigger.isTrigger = true;
        trigger.layerMask = 8;
        wall.AddComponent<game::Brick>();
        bricks.bricks.emplace_back(&wall);
    }
    item.SetActive(true);

    for (int pick = 0; pick < 5; ++pick) {
        if ((weapons & kDrone) && pick > 0) {
            droneItem.Upgrade();
        }
        if (weapons & kMines) {
            mines.upgrade->Upgrade();
        }
        if (weapons & kAirStrike) {
            air.strike->UpgradeAirStrike();
        }
        if (weapons & kWalls) {
            bricks.AddBrick();
        }
    }
}

void RunFrames(benchmark::State& state, Battle& battle, bool topUp)
{
    // Two seconds for the crowd to get going and the gun to find its targets.
    battle.arena.Seconds(2.0f);

    std::vector<double> frames;
    frames.reserve(4096);
    size_t bullets = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        battle.arena.Frame();
        const auto end = std::chrono::steady_clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        bullets += battle.arena.Bullets().size();
        if (topUp) {
            battle.TopUp();
        }
    }

    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["enemies"] = static_cast<double>(battle.arena.Scene().FindAll<game::EnemyMove>().size());
    state.counters["objects"] = static_cast<double>(battle.arena.Scene().ObjectCount());
    state.counters["bullets_in_flight"] = static_cast<double>(bullets) / static_cast<double>(frames.size());
}

void BattleFrame(benchmark::State& state)
{
    Battle battle(static_cast<int>(state.range(0)));
    RunFrames(state, battle, false);
}

void BattleFrameWithWeapons(benchmark::State& state)
{
    Battle battle(static_cast<int>(state.range(0)), true);
    ArmFully(battle, static_cast<int>(state.range(1)));
    RunFrames(state, battle, true);
}

double Median(std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    return frames.empty() ? 0.0 : frames[frames.size() / 2];
}

double TimedFrame(enemytest::Arena& arena)
{
    const auto start = std::chrono::steady_clock::now();
    arena.Frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The ultimate strike over the crowd: every enemy listed by a spawner that
/// spawns nothing itself, the clearing started as the bomb starts it, and the
/// gems it leaves built as the game's are (a trigger sphere in the gem layer,
/// the flight switched off until the magnet reaches them, a shape). Reports
/// the frames before, the clearing frame itself (a gem placed and an enemy
/// destroyed for each), and the frames with the gems lying about.
void UltimateClearing(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<double> before;
    std::vector<double> clearing;
    std::vector<double> after;
    size_t gems = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Battle battle(count);
        enemytest::Arena& arena = battle.arena;
        engine::SceneObject& gem = arena.Scene().CreateDetached("Gem");
        gem.SetTag("Gem");
        gem.SetActive(false);
        auto& sphere = gem.AddComponent<engine::SphereCollider>();
        sphere.SetRadius(0.3f);
        sphere.isTrigger = true;
        sphere.layerGroup = static_cast<int>(game::aiming::kRayIgnoredLayer);
        gem.AddComponent<engine::ShapeRenderer>().mesh = "sphere";
        gem.AddComponent<game::Gem>().SetEnabled(false);
        game::SpawnGem::singletone->gem = gem;

        engine::SceneObject& decal = arena.Scene().CreateDetached("Scorch");
        decal.SetActive(false);
        decal.AddComponent<engine::ShapeRenderer>().mesh = "cylinder";
        decal.AddComponent<game::DecalDestroing>();

        engine::SceneObject& holder = arena.Object("Spawner");
        holder.SetActive(false);
        auto& spawner = holder.AddComponent<game::EnemySpawner>();
        holder.SetActive(true);
        for (game::EnemyMove* enemy : arena.Scene().FindAll<game::EnemyMove>()) {
            spawner.AddEnemy(enemy->Object());
        }
        arena.Seconds(1.0f);
        for (int i = 0; i < 30; ++i) {
            before.push_back(TimedFrame(arena));
        }
        spawner.UseUltimate(decal, arena.Scene().FindWithTag("Ground")->Ref(), glm::vec3(0.0f));
        // Up to the frame before the clearing is due.
        while (!spawner.enemies.empty()) {
            const double ms = TimedFrame(arena);
            if (spawner.enemies.empty()) {
                clearing.push_back(ms);
            }
        }
        gems += arena.GemCount();
        for (int i = 0; i < 60; ++i) {
            after.push_back(TimedFrame(arena));
        }
        state.ResumeTiming();
    }
    state.counters["before_median_ms"] = Median(before);
    state.counters["clearing_ms"] = Median(clearing);
    state.counters["gems_median_ms"] = Median(after);
    state.counters["gems"] = static_cast<double>(gems) / static_cast<double>(clearing.size());
}

BENCHMARK(UltimateClearing)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BattleFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// Every weapon at 1000 and 3000 enemies, and each one alone at 3000.
BENCHMARK(BattleFrameWithWeapons)
    ->Args({1000, kAllWeapons})
    ->Args({3000, kAllWeapons})
    ->Args({3000, kDrone})
    ->Args({3000, kMines})
    ->Args({3000, kAirStrike})
    ->Args({3000, kWalls})->Iterations(600)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
