// The renderer's gather (BuildWorld: every shape's matrix, pose, cull and
// shadow) on the real content: the first battle with `count` runners from the
// real enemy template standing in a grid around the player, animated, seen
// from the game's camera at 540 x 960, on 1, 2 and 4 threads. Reports the
// median and the 90th percentile of one gather.
#include "Scripts/Aiming.h"
#include "Scripts/LevelTimer.h"
#include "app/GameInstance.h"
#include "platform/automation/Script.h"
#include "platform/render/View.h"
#include "platform/render/WorldBatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

void Gather(benchmark::State& state)
{
    const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / ("bench_render_" + std::to_string(getpid()));
    app::GameOptions options;
    options.assetsDir = std::filesystem::path(BV_SOURCE_DIR) / "assets";
    options.dataDir = dataDir;
    options.fresh = true;
    std::string error;
    auto game = app::GameInstance::Create(options, error);
    // The first battle, past its tutorials (see bench/battle.cpp).
    std::vector<engine::ScriptProblem> problems;
    const auto script = engine::Script::Parse("frames 1\nset-key SUPER 1\nclick /Battle/Overlays/OpeningTutor/StartButton\nseconds 3.05\ntouch down\nframes 1\ntouch up\nframes 2\n", problems);
    std::ostringstream out;
    engine::SceneObject* runner = game == nullptr ? nullptr : game->Content().Template("enemy_runner");
    if (runner == nullptr || !script ||
        !engine::ScriptRunner(game->GetScene(), &game->Content(), [&] { game->Frame(1.0f / 60.0f); }).Run(*script, out)) {
        state.SkipWithError("the real content did not start a battle");
        return;
    }
    engine::Scene& scene = game->GetScene();
    for (game::LevelTimer* clock : scene.FindAll<game::LevelTimer>()) {
        clock->timer = 1e6f;
    }
    // A grid 0.9 apart around the player, inside the level's walls.
    const int count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        const glm::vec3 at(0.9f * static_cast<float>(i % side - side / 2), 1.0f, 0.9f * static_cast<float>(i / side - side / 2) + 3.0f);
        engine::SceneObject& enemy = scene.Clone(*runner, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        game::aiming::ParentUnderLevel(enemy);
        enemy.SetActive(true);
    }
    for (int i = 0; i < 30; ++i) {
        game->Frame(1.0f / 60.0f);
    }
    const engine::render::CameraView camera = engine::render::FindCameraView(scene, 540.0f / 960.0f);
    engine::render::WorldFrame frame;
    frame.threads = static_cast<int>(state.range(1));
    std::vector<double> times;
    for (auto _ : state) {
        // A frame of the game between gathers, as in the window.
        state.PauseTiming();
        game->Frame(1.0f / 60.0f);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        engine::render::BuildWorld(scene, camera, frame);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["instances"] = static_cast<double>(frame.ShapeCount());
    state.counters["culled"] = static_cast<double>(frame.culled);
    state.counters["simplified"] = static_cast<double>(frame.simplified);
    state.counters["poses"] = static_cast<double>(frame.poseSamples);
    state.counters["walked"] = static_cast<double>(frame.walked);
    state.counters["refound"] = static_cast<double>(frame.refound);
    game.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
}

// The second argument: threads of the gather (1: the calling thread alone).
BENCHMARK(Gather)
    ->ArgsProduct({{300, 1000, 3000}, {1, 2, 4}})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
