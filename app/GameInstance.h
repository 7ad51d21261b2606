#pragma once

#include "platform/calendar/Calendar.h"
#include "platform/content/Content.h"
#include "platform/random/Random.h"
#include "platform/replay/Replay.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class AudioBackend;
}

namespace app {

/// How a game world is set up, from the command line.
struct GameOptions {
    std::filesystem::path assetsDir = "assets";
    /// Where the save file and the log live; empty: the default data directory.
    std::filesystem::path dataDir;
    /// Start from an empty store that is kept in memory only.
    bool fresh = false;
    uint64_t seed = 1;
    bool verbose = false;
    /// The scene file under assets/scenes/ to load.
    std::string scene = "main";
    /// The threads the physics step runs on, the caller's included (1: the
    /// caller alone; 0: as many as the machine has). Any count gives the
    /// same results.
    unsigned threads = 0;
    /// A replay: the store starts from these values, in memory only (no save
    /// file is read or written).
    std::optional<std::vector<engine::replay::StoreEntry>> startStore;
    /// With startStore: the rows its journals start with.
    std::vector<engine::replay::StoreRow> startRows;
    /// The calendar shows this time throughout, instead of the machine's clock
    /// (records and their replays: days must not turn during one).
    std::optional<engine::DateTime> fixedClock;
};

/// One running game: the registry of every engine and game type, the store,
/// the random stream, the calendar, the scene with its services, and the
/// content loaded into it. The window and the headless runner both drive one.
class GameInstance {
public:
    /// Sets everything up and loads the scene. On failure returns nullptr and
    /// puts a message for the player in `error` (content errors, one a line;
    /// a data directory that cannot be made).
    /// `audio`, when given, becomes the scene's audio backend (owned by the caller).
    static std::unique_ptr<GameInstance> Create(const GameOptions& options, std::string& error,
                                                engine::AudioBackend* audio = nullptr);
    /// Tears `old` down as when the game quits and builds the world again on
    /// its store (and its hold on the data directory), as a new start of the
    /// game would: the scene loaded afresh, the random stream seeded again.
    /// On failure returns nullptr with `error` set; the store is closed then.
    static std::unique_ptr<GameInstance> Relaunch(std::unique_ptr<GameInstance> old, std::string& error,
                                                  engine::AudioBackend* audio = nullptr);
    ~GameInstance();
    GameInstance(const GameInstance&) = delete;
    GameInstance& operator=(const GameInstance&) = delete;

    engine::Scene& GetScene() { return *scene_; }
    engine::ContentLoader& Content() { return *loader_; }
    engine::KeyValueStore& Store() { return *store_; }
    engine::Registry& GetRegistry() { return registry_; }
    const GameOptions& Options() const { return options_; }
    /// Set when a damaged save file was moved aside at start: what to tell the player.
    const std::optional<std::string>& StoreNotice() const { return storeNotice_; }

    /// The store as it was before the scene was loaded, in key order.
    const std::vector<engine::replay::StoreEntry>& StartStore() const { return startStore_; }
    /// The rows its journals held then, journal by journal in name order.
    const std::vector<engine::replay::StoreRow>& StartRows() const { return startRows_; }
    /// The calendar's time when it stands still (see GameOptions::fixedClock).
    const std::optional<engine::DateTime>& FixedClock() const { return options_.fixedClock; }

    /// Runs one frame of `frameTime` real seconds (and records it, while recording).
    void Frame(float frameTime);

    /// Records every frame from now on (see engine::replay::Recorder); null stops.
    void SetRecorder(std::unique_ptr<engine::replay::Recorder> recorder) { recorder_ = std::move(recorder); }
    engine::replay::Recorder* GetRecorder() const { return recorder_.get(); }

private:
    explicit GameInstance(GameOptions options) : options_(std::move(options)) {}
    /// Opens the save file under its lock, or a store in memory (--fresh, or
    /// a replay's starting store); keeps the values it starts with.
    bool OpenStore(const std::filesystem::path& dataDir, std::string& error);
    /// The registry, the scene with its services, and the content loaded into it.
    bool BuildWorld(std::string& error, engine::AudioBackend* audio);

    GameOptions options_;
    engine::Registry registry_;
    /// Held while the save file is open (not on --fresh): one copy of the game per data directory.
    std::unique_ptr<engine::DataDirLock> dataDirLock_;
    std::unique_ptr<engine::KeyValueStore> store_;
    std::optional<std::string> storeNotice_;
    std::vector<engine::replay::StoreEntry> startStore_;
    std::vector<engine::replay::StoreRow> startRows_;
    engine::Random random_;
    std::unique_ptr<engine::Clock> clock_;
    std::unique_ptr<engine::Calendar> calendar_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::ContentLoader> loader_;
    std::unique_ptr<engine::replay::Recorder> recorder_;
};

/// Registers every engine and game component type.
void RegisterAllTypes(engine::Registry& registry);

} // namespace app
