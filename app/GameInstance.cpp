#include "app/GameInstance.h"

#include "Scripts/ContentRules.h"
#include "Scripts/GameTypes.h"
#include "Scripts/RunHistory.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/log/Log.h"
#include "platform/physics/Physics.h"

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
    if (!game->OpenStore(dataDir, error) || !game->BuildWorld(error, audio)) {
        return nullptr;
    }
    return game;
}

std::unique_ptr<GameInstance> GameInstance::Relaunch(std::unique_ptr<GameInstance> old, std::string& error,
                                                     engine::AudioBackend* audio)
{
    // The old world goes first, while its store is still there for whatever
    // its objects write as they are destroyed.
    old->loader_.reset();
    old->scene_.reset();
    std::unique_ptr<GameInstance> game(new GameInstance(old->options_));
    game->dataDirLock_ = std::move(old->dataDirLock_);
    game->store_ = std::move(old->store_);
    old.reset();
    if (!game->BuildWorld(error, audio)) {
        return nullptr;
    }
    return game;
}

bool GameInstance::OpenStore(const std::filesystem::path& dataDir, std::string& error)
{
    if (options_.fresh) {
        store_ = std::make_unique<engine::MemoryStore>();
        return true;
    }
    dataDirLock_ = engine::DataDirLock::Acquire(dataDir, error);
    if (dataDirLock_ == nullptr) {
        return false;
    }
    engine::SqliteOpenResult opened =
        engine::OpenSqliteStore(dataDir / engine::kSaveFileName, {}, {std::string(game::kRunsJournal)});
    if (opened.store == nullptr) {
        error = opened.error;
        return false;
    }
    storeNotice_ = opened.notice;
    store_ = std::move(opened.store);
    return true;
}

bool GameInstance::BuildWorld(std::string& error, engine::AudioBackend* audio)
{
    random_.Seed(options_.seed);
    RegisterAllTypes(registry_);
    scene_ = std::make_unique<engine::Scene>(registry_);
    engine::Scene& scene = *scene_;
    scene.ProvideService<engine::KeyValueStore>(store_.get());
    scene.ProvideService<engine::Random>(&random_);
    scene.ProvideService<engine::Calendar>(&calendar_);
    if (audio != nullptr) {
        scene.ProvideService<engine::AudioBackend>(audio);
    }
    engine::AddEngineServices(scene);
    engine::PhysicsWorld::Ensure(scene).SetThreads(options_.threads);
    scene.SetTargetFrameRate(60);

    loader_ = std::make_unique<engine::ContentLoader>(scene, options_.assetsDir);
    for (engine::ContentRule& rule : game::ContentRules()) {
        loader_->AddRule(std::move(rule));
    }
    engine::LoadResult loaded = loader_->LoadScene(options_.scene);
    if (!loaded.Ok()) {
        for (const engine::ContentError& e : loaded.errors) {
            error += e.ToString() + "\n";
        }
        return false;
    }
    return true;
}

GameInstance::~GameInstance()
{
    // The loader's templates live in the scene: let go of them first.
    loader_.reset();
    scene_.reset();
}

} // namespace app
