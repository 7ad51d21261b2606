// The real battle's frame as the game plays it, for profiling the game and
// scene work around the physics step: the first battle of a new game on the
// real content, its crowd grown by the battle's own spawner to N enemies
// (made immortal, the player unhurt in its place, the clock far out), then
// timed frames.
//
// Under callgrind, run with --instr-atstart=no: only the timed frames are
// instrumented and counted (the set-up and the growing of the crowd are not),
// so the instructions dumped divided by the frames are the cost of one frame:
//   valgrind --tool=callgrind --instr-atstart=no bench_gameframe --benchmark_filter=RealGameFrame/1000
// BV_GAMEFRAME_FRAMES sets the timed frames (300 by default).
#include "bench/support/RealBattle.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void RealGameFrame(benchmark::State& state)
{
    benchsupport::RealBattle battle(1);
    if (battle.game == nullptr) {
        state.SkipWithError("the real content did not start a battle");
        return;
    }
    app::GameInstance* game = battle.game.get();
    battle.Grow(static_cast<size_t>(state.range(0)));
    // Two seconds for the crowd to close in.
    for (int i = 0; i < 120; ++i) {
        game->Frame(benchsupport::kFrameTime);
    }

    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(state.max_iterations));
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game->Frame(benchsupport::kFrameTime);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(("RealGameFrame/" + std::to_string(state.range(0))).c_str());

    benchsupport::ReportFrames(state, frames);
    state.counters["enemies"] = static_cast<double>(battle.Alive());
    // Every enemy the spawner brought in, the dead included.
    state.counters["spawned"] = static_cast<double>(battle.spawner->enemies.size());
    // The same in two builds when they played the same battle bit for bit.
    state.counters["fingerprint"] = static_cast<double>(battle.Fingerprint());
    // 1 while the battle runs (0: it ended, and the frames measured nothing).
    state.counters["time_scale"] = game->GetScene().GetTime().timeScale;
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
