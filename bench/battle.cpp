// One whole battle frame (components, physics steps, contacts) with a crowd
// of ordinary enemies chasing the player, the player's gun firing and its
// bullets in flight. Reports the median and the 90th percentile of single
// frames, so that the frames with a physics step and those without are not
// averaged away. A second case times the ultimate strike clearing the crowd.
#include "tests/support/EnemyFixtures.h"

#include "Scripts/DecalDestroing.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/Gem.h"
#include "Scripts/Shooting.h"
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

    explicit Battle(int count)
    {
        arena.Ground(400.0f);
        arena.PlayerLevel(6); // two bullets a shot
        arena.HealthBar();
        arena.Gems();
        engine::SceneObject& player = arena.Player();

        engine::SceneObject& muzzle = arena.Object("Gun", &player, glm::vec3(0.0f, 1.5f, 0.0f));
        muzzle.SetActive(false);
        gun = &muzzle.AddComponent<game::Shooting>();
        gun->bullet = arena.BulletTemplate(true, 1.0f);
        gun->spawnPoint = muzzle;
        gun->gun = muzzle;
        muzzle.SetActive(true);

        // Enemies that do not die, so that the crowd keeps its size.
        engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 1e9f);
        constexpr float kSpacing = 2.2f;
        constexpr float kInner = 6.0f;
        int placed = 0;
        for (int ring = 0; placed < count; ++ring) {
            const float radius = kInner + kSpacing * static_cast<float>(ring);
            const int around = static_cast<int>(2.0f * 3.14159265f * radius / kSpacing);
            for (int i = 0; i < around && placed < count; ++i, ++placed) {
                const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(around);
                // Under the level root, as the spawner leaves them.
                arena.Enemy(glm::vec3(radius * std::sin(a), 1.0f, radius * std::cos(a)), &tmpl)
                    .SetParent(arena.level, true);
            }
        }
    }
};

void BattleFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Battle battle(count);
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
    }

    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["enemies"] = static_cast<double>(battle.arena.Scene().FindAll<game::EnemyMove>().size());
    state.counters["bullets_in_flight"] = static_cast<double>(bullets) / static_cast<double>(frames.size());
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

} // namespace

BENCHMARK_MAIN();
