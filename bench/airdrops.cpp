// The reward wheel over a large battle: while it is open the time scale is 0,
// so the crowd behind it stands still and a frame should cost what a plain
// paused frame costs plus the wheel's own turning. Three cases with the same
// frozen crowd: a paused frame with no wheel, a frame of a wheel that keeps
// spinning (its spin ends every 200 frames, the prize is cloned, and the
// wheel is closed and opened again at once, as an extra spin does), and the
// opening alone. Reports the median and the 90th percentile of single frames.
#include "tests/support/EnemyFixtures.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/SpinWheel.h"

#include "platform/effects/Effects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

/// A battle of `count` enemies on a disc around the player, and the wheel
/// screen (screen > window > wheel) with seven small prizes.
struct WheelBattle {
    enemytest::Arena arena{false};
    engine::SceneObject* screen = nullptr;
    game::SpinWheel* wheel = nullptr;

    explicit WheelBattle(int count)
    {
        arena.Ground(400.0f);
        arena.HealthBar();
        arena.Gems();
        arena.Player();
        engine::SceneObject& tmpl = arena.EnemyTemplate("Runner", 1e9f);
        arena.EnemyRings(count, tmpl);

        screen = &arena.Object("SpinWheelScreen");
        screen->SetActive(false);
        engine::SceneObject& window = arena.Object("Window", screen);
        engine::SceneObject& wheelObject = arena.Object("Wheel", &window);
        wheel = &wheelObject.AddComponent<game::SpinWheel>();
        wheel->spinWheelScreen = screen;
        wheel->spinBtn = &arena.Object("SpinButton", &window);
        wheel->getBtn = &arena.Object("GetButton", &window);
        wheel->joystick = &arena.Object("Joystick");
        for (int i = 0; i < game::SpinWheel::kSectorCount; ++i) {
            engine::SceneObject& prize = arena.Object("Prize" + std::to_string(i));
            prize.SetActive(false);
            prize.AddComponent<engine::ShapeRenderer>();
            wheel->items.emplace_back(&prize);
        }
    }

    void Open()
    {
        screen->SetActive(true);
        wheel->StartSpin();
        wheel->SetTimerSpeed();
    }
};

void Report(benchmark::State& state, std::vector<double>& frames, WheelBattle& battle)
{
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["enemies"] = static_cast<double>(battle.arena.Scene().FindAll<game::EnemyMove>().size());
}

template <class Body>
void Timed(std::vector<double>& frames, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
    frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
}

/// The crowd closes in for two seconds, then the battle is paused.
void Freeze(WheelBattle& battle)
{
    battle.arena.Seconds(2.0f);
    battle.arena.Scene().SetTimeScale(0.0f);
    battle.arena.Frame();
}

void PausedFrame(benchmark::State& state)
{
    WheelBattle battle(static_cast<int>(state.range(0)));
    Freeze(battle);
    std::vector<double> frames;
    for (auto _ : state) {
        Timed(frames, [&] { battle.arena.Frame(); });
    }
    Report(state, frames, battle);
}

void SpinningWheelFrame(benchmark::State& state)
{
    WheelBattle battle(static_cast<int>(state.range(0)));
    Freeze(battle);
    battle.Open();
    int spins = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        Timed(frames, [&] {
            battle.arena.Frame();
            if (!battle.wheel->isSpin) {
                // An extra spin: closed and opened again in the same frame.
                battle.wheel->DisableSpinWheel();
                battle.Open();
                ++spins;
            }
        });
    }
    state.counters["spins"] = spins;
    Report(state, frames, battle);
}

void OpeningTheWheel(benchmark::State& state)
{
    WheelBattle battle(static_cast<int>(state.range(0)));
    Freeze(battle);
    std::vector<double> frames;
    for (auto _ : state) {
        Timed(frames, [&] {
            battle.Open();
            battle.arena.Frame();
            battle.wheel->DisableSpinWheel();
        });
        battle.arena.Scene().SetTimeScale(0.0f);
    }
    Report(state, frames, battle);
}

BENCHMARK(PausedFrame)->Arg(3000)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(SpinningWheelFrame)->Arg(3000)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(OpeningTheWheel)->Arg(3000)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
