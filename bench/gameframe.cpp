// The real battle's frame as the game plays it, for profiling the game and
// scene work around the physics step: the first battle of a new game on the
// real content, its crowd grown by the battle's own spawner to N enemies
// (made immortal, the player unhurt, the clock far out), then timed frames.
//
// Under callgrind, run with --instr-atstart=no: only the timed frames are
// instrumented and counted (the set-up and the growing of the crowd are not),
// so the instructions dumped divided by the frames are the cost of one frame:
//   valgrind --tool=callgrind --instr-atstart=no bench_gameframe --benchmark_filter=RealGameFrame/1000
// BV_GAMEFRAME_FRAMES sets the timed frames (300 by default).
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/HealthController.h"
#include "Scripts/LevelTimer.h"
#include "app/GameInstance.h"
#include "platform/automation/Script.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

/// The first launch's battle, as a player starts it, past the super strike's
/// tutorial and the timer's (both pause the battle).
bool StartBattle(app::GameInstance& game)
{
    std::vector<engine::ScriptProblem> problems;
    const auto script = engine::Script::Parse(
        "frames 1\nset-key SUPER 1\nclick /Battle/Overlays/OpeningTutor/StartButton\nseconds 3.05\ntouch down\nframes 1\ntouch up\nframes 2\n",
        problems);
    std::ostringstream out;
    engine::ScriptRunner runner(game.GetScene(), &game.Content(), [&game] { game.Frame(kFrameTime); });
    return script && runner.Run(*script, out);
}

/// A crowd that keeps its size, a player who survives it, a clock that does
/// not end the battle: the guns still fire and their bullets still hit.
void KeepBattleGoing(app::GameInstance& game, game::EnemySpawner& spawner)
{
    game::HealthController::singletone->damageKoaf = 0.0f;
    for (game::LevelTimer* clock : game.GetScene().FindAll<game::LevelTimer>()) {
        clock->timer = 1e6f;
    }
    for (auto* wave : {&spawner.enemies0, &spawner.enemies1, &spawner.enemies2, &spawner.enemies3}) {
        for (engine::TemplateRef& t : *wave) {
            if (engine::SceneObject* o = t.Get()) {
                o->GetComponent<game::EnemyMove>()->enemyHealth = 1e9f;
            }
        }
    }
}

size_t Alive(const game::EnemySpawner& spawner)
{
    return static_cast<size_t>(std::ranges::count_if(spawner.enemies, [](const engine::ObjectRef& r) { return r.Get() != nullptr; }));
}

/// One spawn a frame (when the spawner finds a free spot) up to `count`, or
/// until no spot was found for 600 frames; then no more spawns.
void Grow(app::GameInstance& game, game::EnemySpawner& spawner, size_t count)
{
    static constexpr int kGiveUp = 600;
    int idle = 0;
    for (size_t alive = Alive(spawner); alive < count && idle < kGiveUp;) {
        spawner.timer = 0.0f;
        game.Frame(kFrameTime);
        const size_t now = Alive(spawner);
        idle = now > alive ? 0 : idle + 1;
        alive = now;
    }
    spawner.timer = 1e9f;
}

void Report(benchmark::State& state, std::vector<double>& frames)
{
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["mean_ms"] = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
}

void RealGameFrame(benchmark::State& state)
{
    const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / ("bench_gameframe_" + std::to_string(getpid()));
    app::GameOptions options;
    options.assetsDir = std::filesystem::path(BV_SOURCE_DIR) / "assets";
    options.dataDir = dataDir;
    options.fresh = true;
    options.seed = 7;
    options.threads = 1;
    std::string error;
    std::unique_ptr<app::GameInstance> game = app::GameInstance::Create(options, error);
    const auto spawners = game == nullptr ? std::vector<game::EnemySpawner*>{} : game->GetScene().FindAll<game::EnemySpawner>();
    if (game == nullptr || !StartBattle(*game) || spawners.empty() || game::HealthController::singletone == nullptr) {
        state.SkipWithError("the real content did not start a battle");
        return;
    }
    game::EnemySpawner& spawner = *spawners.front();
    KeepBattleGoing(*game, spawner);
    Grow(*game, spawner, static_cast<size_t>(state.range(0)));
    // Two seconds for the crowd to close in.
    for (int i = 0; i < 120; ++i) {
        game->Frame(kFrameTime);
    }

    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(state.max_iterations));
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game->Frame(kFrameTime);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(("RealGameFrame/" + std::to_string(state.range(0))).c_str());

    Report(state, frames);
    state.counters["enemies"] = static_cast<double>(Alive(spawner));
    // Every enemy the spawner brought in, the dead included.
    state.counters["spawned"] = static_cast<double>(spawner.enemies.size());
    // 1 while the battle runs (0: it ended, and the frames measured nothing).
    state.counters["time_scale"] = game->GetScene().GetTime().timeScale;
    game.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    const char* frames = std::getenv("BV_GAMEFRAME_FRAMES");
    const long iterations = frames != nullptr ? std::max(1L, std::strtol(frames, nullptr, 10)) : 300L;
    benchmark::RegisterBenchmark("RealGameFrame", RealGameFrame)->Arg(1000)->Arg(3000)->Iterations(iterations)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
