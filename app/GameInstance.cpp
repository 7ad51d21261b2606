/*
 * Builds one running game and takes it apart in a set order. Create readies the data directory and
 * log, then OpenStore picks the store and copies its starting contents, and BuildWorld makes the
 * clock, the scene with its services and the content on top of that store. Relaunch skips
 * OpenStore and hands the old game's store and lock to a new BuildWorld. The scene works through
 * plain pointers to members of the instance, so it has to be gone before they are. StoreOf,
 * EntriesOf and RowsOf convert between a store and the plain lists a replay keeps.
 */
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

namespace {

/// A memory store holding `entries` and the journal `rows`.
std::unique_ptr<engine::KeyValueStore> StoreOf(const std::vector<engine::replay::StoreEntry>& entries,
                                               const std::vector<engine::replay::StoreRow>& rows)
{
    auto store = std::make_unique<engine::MemoryStore>();
    for (const engine::replay::StoreEntry& e : entries) {
        if (e.isText) {
            store->SetString(e.key, e.text);
        } else {
            store->SetInt(e.key, e.number);
        }
    }
    // Kept as they were: the journals' own writers trim them to their caps.
    for (const engine::replay::StoreRow& r : rows) {
        // The last argument caps the journal, and the count of all rows is never below one
        // journal's share. With 3 rows in one journal and 2 in another the cap is 5, so neither
        // loses a row here.
        store->AppendRow(r.journal, r.row, rows.size());
    }
    return store;
}

// Flattens the journals into one list. The journal's name is repeated on each row, which is what
// lets StoreOf put the rows back where they came from.
std::vector<engine::replay::StoreRow> RowsOf(const engine::KeyValueStore& store)
{
    std::vector<engine::replay::StoreRow> rows;
    for (const std::string& journal : store.Journals()) {
        for (engine::JournalRow& row : store.Rows(journal)) {
            rows.push_back({journal, std::move(row)});
        }
    }
    return rows;
}

// An entry is either text or an int; isText records which, and the other field keeps its default.
// StoreOf reads the same flag to choose the setter.
std::vector<engine::replay::StoreEntry> EntriesOf(const engine::KeyValueStore& store)
{
    std::vector<engine::replay::StoreEntry> entries;
    for (const auto& [key, value] : store.Entries()) {
        engine::replay::StoreEntry& e = entries.emplace_back();
        e.key = key;
        e.isText = std::holds_alternative<std::string>(value);
        if (e.isText) {
            e.text = std::get<std::string>(value);
        } else {
            e.number = std::get<int>(value);
        }
    }
    return entries;
}

} // namespace

std::unique_ptr<GameInstance> GameInstance::Create(const GameOptions& options, std::string& error,
                                                   engine::AudioBackend* audio)
{
    std::unique_ptr<GameInstance> game(new GameInstance(options));
    std::filesystem::path dataDir = options.dataDir.empty() ? engine::DefaultDataDir() : options.dataDir;
    if (auto problem = engine::EnsureDataDir(dataDir)) {
        error = *problem;
        return nullptr;
    }
    // A log that cannot be opened is only a warning; the game starts without it.
    if (auto problem = engine::log::InitLog(dataDir / "brackenvale.log", options.verbose)) {
        engine::log::Warn("log: {0}", *problem);
    }
    // The store has to be open first, because BuildWorld hands its pointer to the scene. If either
    // step fails, the half-built game is destroyed on return, which also gives up the lock.
    if (!game->OpenStore(dataDir, error) || !game->BuildWorld(error, audio)) {
        return nullptr;
    }
    return game;
}

std::unique_ptr<GameInstance> GameInstance::Relaunch(std::unique_ptr<GameInstance> old, std::string& error,
                                                     engine::AudioBackend* audio)
{
    // The old world goes first, while its store is still there for whatever
    // its objects write as they are destroyed; a recorder cannot follow.
    old->recorder_.reset();
    old->loader_.reset();
    old->scene_.reset();
    // Only the options, the lock and the store carry over. OpenStore does not run again, so the
    // new game's starting lists and store notice stay empty.
    std::unique_ptr<GameInstance> game(new GameInstance(old->options_));
    // The lock is moved, not released and taken again, so no other copy of the game can claim the
    // directory in between.
    game->dataDirLock_ = std::move(old->dataDirLock_);
    game->store_ = std::move(old->store_);
    old.reset();
    if (!game->BuildWorld(error, audio)) {
        return nullptr;
    }
    return game;
}

// A replay's starting store wins over `fresh`, and startRows counts only with it. Neither touches
// the save file, so no lock is taken. On every path the starting lists are copied before
// BuildWorld runs, since objects in the loaded scene may write to the store.
bool GameInstance::OpenStore(const std::filesystem::path& dataDir, std::string& error)
{
    if (options_.startStore || options_.fresh) {
        store_ = options_.startStore ? StoreOf(*options_.startStore, options_.startRows)
                                     : std::make_unique<engine::MemoryStore>();
        startStore_ = EntriesOf(*store_);
        startRows_ = RowsOf(*store_);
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
    startStore_ = EntriesOf(*store_);
    startRows_ = RowsOf(*store_);
    return true;
}

bool GameInstance::BuildWorld(std::string& error, engine::AudioBackend* audio)
{
    random_.Seed(options_.seed);
    if (options_.fixedClock) {
        clock_ = std::make_unique<engine::TestClock>(*options_.fixedClock);
    } else {
        clock_ = std::make_unique<engine::SystemClock>();
    }
    calendar_ = std::make_unique<engine::Calendar>(*clock_);
    RegisterAllTypes(registry_);
    scene_ = std::make_unique<engine::Scene>(registry_);
    engine::Scene& scene = *scene_;
    // The scene gets bare pointers and owns none of these services; they must outlive it.
    scene.ProvideService<engine::KeyValueStore>(store_.get());
    scene.ProvideService<engine::Random>(&random_);
    scene.ProvideService<engine::Calendar>(calendar_.get());
    if (audio != nullptr) {
        scene.ProvideService<engine::AudioBackend>(audio);
    }
    engine::AddEngineServices(scene);
    engine::PhysicsWorld::Ensure(scene).SetThreads(options_.threads);
    scene.SetTargetFrameRate(60);

    loader_ = std::make_unique<engine::ContentLoader>(scene, options_.assetsDir);
    // The rules go in before LoadScene so that the loader has them when it reads the scene.
    for (engine::ContentRule& rule : game::ContentRules()) {
        loader_->AddRule(std::move(rule));
    }
    engine::LoadResult loaded = loader_->LoadScene(options_.scene);
    if (!loaded.Ok()) {
        for (const engine::ContentError& e : loaded.errors) {
            // Each error ends in a newline, which the headless runner checks for before adding its
            // own.
            error += e.ToString() + "\n";
        }
        return false;
    }
    return true;
}

void GameInstance::Frame(float frameTime)
{
    if (recorder_ != nullptr) {
        recorder_->BeforeFrame(frameTime);
    }
    scene_->Frame(frameTime);
    if (recorder_ != nullptr) {
        recorder_->AfterFrame();
    }
}

GameInstance::~GameInstance()
{
    // The recorder listens to the scene's input; the loader's templates live
    // in the scene: let go of both first.
    recorder_.reset();
    loader_.reset();
    // Members are destroyed only after this body, so the store, random stream and calendar still
    // exist while the scene's objects go.
    scene_.reset();
}

} // namespace app
