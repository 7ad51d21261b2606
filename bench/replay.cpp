// Replaying a whole battle headless, on one core. The bot plays one battle of
// the real content to its end at 600 s of game time (its player takes no
// damage, so that the battle lasts) while it is recorded; the benchmark then
// replays that record from its header in a new game: every frame's input,
// every frame, and the state check of every second, as `--replay` does.
//
// ReplayWholeBattle reports the game seconds replayed per second of wall time
// ("realtime", the goal is 100 or more) and the frames per second; making the
// game (loading the content) is left out of the timing.
#include "app/Bot.h"
#include "app/GameInstance.h"
#include "app/Replay.h"
#include "platform/automation/Script.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

app::GameOptions Options()
{
    app::GameOptions options;
    options.assetsDir = fs::path(BV_SOURCE_DIR) / "assets";
    options.dataDir = fs::temp_directory_path() / "bv-bench-replay";
    options.fresh = true;
    options.seed = 3;
    options.fixedClock = engine::DateTime{2026, 12, 25, 10, 0, 0};
    return options;
}

/// The record of one whole bot battle, made once.
const engine::replay::Record& WholeBattle()
{
    static const engine::replay::Record record = [] {
        std::string error;
        auto game = app::GameInstance::Create(Options(), error);
        if (game == nullptr) {
            return engine::replay::Record{};
        }
        app::StartRecording(*game);
        const std::string text = "frames 1\nset-key Energy 1000\nset /Managers/Health HealthController.damageKoaf 0\n";
        std::vector<engine::ScriptProblem> problems;
        engine::ScriptRunner runner(game->GetScene(), &game->Content(), [&] { game->Frame(1.0f / 60.0f); });
        app::NoteScriptCommands(runner, *game, text);
        std::ostringstream quiet;
        runner.Run(*engine::Script::Parse(text, problems), quiet);
        app::BotOptions bot;
        app::RunBot(*game, bot, quiet);
        return game->GetRecorder()->Result();
    }();
    return record;
}

void ReplayWholeBattle(benchmark::State& state)
{
    const engine::replay::Record& record = WholeBattle();
    if (record.frames.empty()) {
        state.SkipWithError("the battle could not be recorded");
        return;
    }
    double gameSeconds = 0.0;
    for (const engine::replay::FrameInput& frame : record.frames) {
        gameSeconds += frame.frameTime;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto game = app::GameInstance::Create(app::ReplayOptions(record, Options()), error);
        if (game == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine::replay::Player player = app::MakePlayer(*game, record);
        state.ResumeTiming();
        app::PlayAll(*game, player);
        state.PauseTiming();
        if (player.Diverged() || player.ChecksCompared() != record.checks.size()) {
            state.SkipWithError("the replay differs from the record");
            return;
        }
        game.reset();
        state.ResumeTiming();
    }
    state.counters["gameSeconds"] = gameSeconds;
    state.counters["checks"] = static_cast<double>(record.checks.size());
    state.counters["realtime"] =
        benchmark::Counter(gameSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(record.frames.size()) *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(ReplayWholeBattle)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
