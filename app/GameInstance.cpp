#include "app/GameInstance.h"

#include "Scripts/ContentRules.h"
#include "Scripts/GameTypes.h"
#include "Scripts/RunHistory.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/log/Log.h"

namespace app {

void RegisterAllTypes(engine::Registry& registry)
{
    engine::RegisterEngineTypes(registry);
    game::RegisterGameTypes(registry);
}

std::unique_ptr<GameInstance> GameInstance::Create(const GameOptions& options, std::string& error,
                                                   engine::AudioBackend* audio)
{
    std::unique_ptr<GameInstance> game(new GameInstance(options));
    std::filesystem::path dataDir = options.dataDir.empty() ? engine::DefaultDataDir() : options.dataDir;
    if (auto problem = engine::EnsureDataDir(dataDir)) {
        error = *problem;
        return nullptr;
    }
    if (auto problem = engine::log::InitLog(dataDir / "brackenvale.log", options.verbose)) {
        engine::log::Warn("log: {0}", *problem);
    }
    if (options.fresh) {
        game->store_ = std::make_unique<engine::MemoryStore>();
    } else {
        game->dataDirLock_ = engine::DataDirLock::Acquire(dataDir, error);
        if (game->dataDirLock_ == nullptr) {
            return nullptr;
        }
        engine::SqliteOpenResult opened =
            engine::OpenSqliteStore(dataDir / engine::kSaveFileName, {}, {std::string(game::kRunsJournal)});
        if (opened.store == nullptr) {
            error = opened.error;
            return nullptr;
        }
        game->storeNotice_ = opened.notice;
        game->store_ = std::move(opened.store);
    }
    game->random_.Seed(options.seed);

    RegisterAllTypes(game->registry_);
    game->scene_ = std::make_unique<engine::Scene>(game->registry_);
    engine::Scene& scene = *game->scene_;
    scene.ProvideService<engine::KeyValueStore>(game->store_.get());
    scene.ProvideService<engine::Random>(&game->random_);
    scene.ProvideService<engine::Calendar>(&game->calendar_);
    if (audio != nullptr) {
        scene.ProvideService<engine::AudioBackend>(audio);
    }
    engine::AddEngineServices(scene);
    scene.SetTargetFrameRate(60);

    game->loader_ = std::make_unique<engine::ContentLoader>(scene, options.assetsDir);
    for (engine::ContentRule& rule : game::ContentRules()) {
        game->loader_->AddRule(std::move(rule));
    }
    engine::LoadResult loaded = game->loader_->LoadScene(options.scene);
    if (!loaded.Ok()) {
        for (const engine::ContentError& e : loaded.errors) {
            error += e.ToString() + "\n";
        }
        return nullptr;
    }
    return game;
}

GameInstance::~GameInstance()
{
    // The loader's templates live in the scene: let go of them first.
    loader_.reset();
    scene_.reset();
}

} // namespace app
