// One whole battle frame (components, physics steps, contacts) with a crowd
// of ordinary enemies chasing the player, the player's gun firing and its
// bullets in flight. Reports the median and the 90th percentile of single
// frames, so that the frames with a physics step and those without are not
// averaged away.
#include "tests/support/EnemyFixtures.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/Shooting.h"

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
