#pragma once

// The real battle as the benchmarks run it: the first battle of a new game on
// the real content, its crowd grown by the battle's own spawner, made to last
// (immortal enemies, an unhurt player who holds its place, the clock far out).
// The guns still fire and their bullets still hit.
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/HealthController.h"
#include "Scripts/LevelTimer.h"
#include "app/GameInstance.h"
#include "platform/automation/Script.h"
#include "platform/physics/Physics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace benchsupport {

inline constexpr float kFrameTime = 1.0f / 60.0f;

/// Median, 90th percentile and mean of single frames (milliseconds).
inline void ReportFrames(benchmark::State& state, std::vector<double>& frames)
{
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["mean_ms"] = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
}

/// The first launch's battle, as a player starts it, past the super strike's
/// tutorial and the timer's (both pause the battle; a touch closes the second).
inline bool StartFirstBattle(app::GameInstance& game)
{
    std::vector<engine::ScriptProblem> problems;
    const auto script = engine::Script::Parse("frames 1\nset-key SUPER 1\nclick /Battle/Overlays/OpeningTutor/StartButton\n"
                                              "seconds 3.05\ntouch down\nframes 1\ntouch up\nframes 2\n",
                                              problems);
    std::ostringstream out;
    engine::ScriptRunner runner(game.GetScene(), &game.Content(), [&game] { game.Frame(kFrameTime); });
    return script && runner.Run(*script, out);
}

/// A crowd that keeps its size and a player who survives it where it stands:
/// no stick moves it here, and a crowd pushing it into a corner would leave
/// the spawner's squares beyond the walls. Nor does the clock end the battle.
inline void KeepBattleGoing(app::GameInstance& game, game::EnemySpawner& spawner)
{
    game::HealthController::singletone->damageKoaf = 0.0f;
    if (engine::SceneObject* player = game.GetScene().FindWithTag("Player")) {
        if (auto* body = player->GetComponent<engine::RigidBody>()) {
            body->isKinematic = true;
        }
    }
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

/// The game, started and made to last; `game` is null when the content did
/// not start a battle.
struct RealBattle {
    std::filesystem::path dataDir;
    std::unique_ptr<app::GameInstance> game;
    game::EnemySpawner* spawner = nullptr;

    explicit RealBattle(unsigned threads = 1)
    {
        dataDir = std::filesystem::temp_directory_path() / ("bench_real_battle_" + std::to_string(getpid()));
        app::GameOptions options;
        options.assetsDir = std::filesystem::path(BV_SOURCE_DIR) / "assets";
        options.dataDir = dataDir;
        options.fresh = true;
        options.seed = 7;
        options.threads = threads;
        std::string error;
        game = app::GameInstance::Create(options, error);
        const auto spawners =
            game == nullptr ? std::vector<game::EnemySpawner*>{} : game->GetScene().FindAll<game::EnemySpawner>();
        if (game == nullptr || !StartFirstBattle(*game) || spawners.empty() ||
            game::HealthController::singletone == nullptr) {
            game.reset();
            return;
        }
        spawner = spawners.front();
        KeepBattleGoing(*game, *spawner);
    }
    ~RealBattle()
    {
        game.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataDir, ignored);
    }
    RealBattle(const RealBattle&) = delete;
    RealBattle& operator=(const RealBattle&) = delete;

    size_t Alive() const
    {
        return static_cast<size_t>(std::count_if(spawner->enemies.begin(), spawner->enemies.end(),
                                                 [](const engine::ObjectRef& r) { return r.Get() != nullptr; }));
    }

    /// A fingerprint of the crowd: the bits of every live enemy's position,
    /// rotation and velocity, in spawn order (24 bits, exact in a counter).
    /// Two builds that play the same battle bit for bit report the same one.
    uint32_t Fingerprint() const
    {
        uint32_t hash = 2166136261u;
        auto mix = [&hash](const void* data, size_t size) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i) {
                hash = (hash ^ bytes[i]) * 16777619u;
            }
        };
        for (const engine::ObjectRef& r : spawner->enemies) {
            if (const engine::SceneObject* o = r.Get()) {
                const glm::vec3 position = o->GetTransform().Position();
                const glm::quat rotation = o->GetTransform().Rotation();
                mix(&position, sizeof position);
                mix(&rotation, sizeof rotation);
                if (const auto* body = o->GetComponent<engine::RigidBody>()) {
                    const glm::vec3 velocity = body->Velocity();
                    mix(&velocity, sizeof velocity);
                }
            }
        }
        return hash & 0xFFFFFFu;
    }

    /// Frames with a spawn each (when the spawner finds a free spot) until
    /// `count` enemies are on the field, or until the crowd grew by fewer
    /// than 60 in the last 600 frames (the level's walls enclose 50 by 50
    /// metres: a crowd pressed on the player covers the spawn squares before
    /// 5,000; after that it grows only as it packs tighter, and kamikazes that
    /// blew up make room for spawns that only replace them); then no more
    /// spawns.
    void Grow(size_t count)
    {
        static constexpr int kWindow = 600;
        static constexpr size_t kLeast = 60;
        size_t alive = Alive();
        size_t before = alive; // the count a window ago
        for (int frame = 1; alive < count; ++frame) {
            spawner->timer = 0.0f;
            game->Frame(kFrameTime);
            alive = Alive();
            if (frame % kWindow == 0) {
                if (alive < before + kLeast) {
                    break;
                }
                before = alive;
            }
        }
        spawner->timer = 1e9f;
    }
};

} // namespace benchsupport
