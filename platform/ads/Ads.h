#pragma once

#include "platform/scene/Scene.h"
#include "platform/shared/CallbackQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Rewarded video adverts. The game talks to AdService (found as
/// Scene::Service<AdService>()); every callback it passes runs later on the
/// game thread, in step 1 of a frame, never inside the call that passed it and
/// never on another thread. Callbacks may outlive the component that passed
/// them: capture a handle (Ref<T>), not `this`.

namespace engine {

/// The ad unit identifier of the local test provider: clearly not a real one.
inline constexpr const char* kTestRewardedAdUnitId = "test-rewarded-ad-unit-0000";

/// Options of an advert request; the default request has none.
struct AdRequest {
    /// Targeting hints; the test provider ignores them.
    std::vector<std::string> keywords;
};

/// What the viewer earned by watching to the end.
struct AdReward {
    /// The reward's kind and quantity as the service reports them.
    std::string type;
    double amount = 0.0;
};

/// Why an advert did not load.
class AdError {
public:
    AdError(int code, std::string message) : code_(code), message_(std::move(message)) {}
    int Code() const { return code_; }
    /// The error as text, for a log line.
    const std::string& Message() const { return message_; }

private:
    int code_;
    std::string message_;
};

/// A loaded rewarded advert. Shown at most once.
class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    /// A description of the load response, for a log line.
    virtual std::string ResponseInfo() const = 0;
    /// True while the advert is loaded, not yet shown and not destroyed.
    virtual bool CanShow() const = 0;
    /// Shows the advert full screen. `rewarded` runs once if the viewer watches
    /// to the end, and never if the advert is closed early. Does nothing when
    /// CanShow() is false.
    virtual void Show(std::function<void(const AdReward&)> rewarded) = 0;
    /// Releases the advert; it cannot be shown afterwards.
    virtual void Destroy() = 0;
};

/// Receives a loaded advert, or none together with the error (either may be
/// absent: treat "no advert" as a failure).
using AdLoadCallback = std::function<void(std::shared_ptr<RewardedAd> advert, std::optional<AdError> error)>;

/// The rewarded-advert service.
class AdService : public SceneService {
public:
    /// Starts the service; `done` runs once it is ready.
    virtual void Initialize(std::function<void()> done) = 0;
    /// A default request.
    virtual AdRequest NewRequest() const { return {}; }
    /// Loads a rewarded advert for `adUnitId`; `loaded` runs once with the result.
    virtual void LoadRewarded(const std::string& adUnitId, const AdRequest& request, AdLoadCallback loaded) = 0;

    /// Runs Update, then the callbacks that are due.
    void FrameStart(Scene& scene) final;
    /// Callbacks waiting for the next frame.
    size_t PendingCallbacks() const { return queue_.Pending(); }

protected:
    /// Providers advance their own state here, with the unscaled frame time.
    virtual void Update(Scene& scene, float frameTime) {}
    /// Queues a callback for the game thread. Safe from any thread.
    void Post(std::function<void()> call) { queue_.Post(std::move(call)); }

private:
    CallbackQueue queue_;
};

/// What a scripted advert does (TestAdService::ScriptNext).
enum class AdOutcome : uint8_t {
    /// Loads; when shown it waits for the viewer (countdown, close control).
    Loaded,
    /// The load fails with an error.
    Failed,
    /// Loads; when shown it is closed at once, before the end: no reward.
    Closed,
    /// Loads; when shown it is watched to the end at once: rewarded.
    Rewarded,
};

/// Parses "loaded", "failed", "closed", "rewarded".
std::optional<AdOutcome> ParseAdOutcome(std::string_view text);

/// The full-screen test advert, for the renderer to draw.
struct AdOverlay {
    /// Whether the advert covers the screen.
    bool visible = false;
    std::string title = "test advert";
    /// Countdown to the end of the advert, real seconds.
    float secondsLeft = 0.0f;
    /// Whether the close control is offered (after a short delay).
    bool closeShown = false;
    /// Watched to the end: the reward is on its way.
    bool rewardEarned = false;
};

/// Settings of the local test provider. Times are real seconds.
struct TestAdSettings {
    /// From LoadRewarded to the load callback.
    float loadDelay = 0.5f;
    /// The countdown of a shown advert.
    float advertLength = 5.0f;
    /// When the close control appears after the advert is shown.
    float closeDelay = 1.0f;
    /// What watching to the end earns.
    AdReward reward{"test_reward", 1.0};
    /// The outcome of a load that no script entry covers.
    AdOutcome defaultOutcome = AdOutcome::Loaded;
};

/// The local test provider. Loading completes after a short delay of real
/// (unscaled) frame time, so it works while the game is paused. Showing puts
/// up a full-screen "test advert" with a countdown; the close control appears
/// after closeDelay seconds; reaching the end of the countdown earns the
/// reward; CloseOverlay closes it (early: no reward). Outcomes can be
/// scripted; each load takes the next scripted outcome, or defaultOutcome.
/// A load with an empty ad unit identifier fails.
class TestAdService : public AdService {
public:
    using Settings = TestAdSettings;

    TestAdService() : TestAdService(Settings{}) {}
    /// A provider with these settings (TestAdService() uses the defaults).
    explicit TestAdService(Settings settings);
    ~TestAdService() override;
    TestAdService(const TestAdService&) = delete;
    TestAdService& operator=(const TestAdService&) = delete;

    void Initialize(std::function<void()> done) override;
    void LoadRewarded(const std::string& adUnitId, const AdRequest& request, AdLoadCallback loaded) override;

    /// The outcome of the next load not yet scripted.
    void ScriptNext(AdOutcome outcome);
    Settings& GetSettings() { return settings_; }

    const AdOverlay& Overlay() const { return overlay_; }
    /// Closes the advert if the close control is shown; returns whether it closed.
    bool CloseOverlay();

    bool IsInitialized() const { return initialized_; }
    /// Loads started and adverts shown so far.
    int LoadCount() const { return loads_; }
    int ShowCount() const { return shows_; }
    /// The ad unit identifier of the last load.
    const std::string& LastAdUnitId() const { return lastAdUnitId_; }

    /// Adds a test provider to the scene as its AdService and returns it.
    static TestAdService& Install(Scene& scene, Settings settings = {});

protected:
    void Update(Scene& scene, float frameTime) override;

private:
    class Advert;
    friend class Advert;
    struct PendingLoad {
        float remaining = 0.0f;
        AdOutcome outcome = AdOutcome::Loaded;
        std::string adUnitId;
        AdLoadCallback loaded;
    };

    void StartShow(Advert& advert, std::function<void(const AdReward&)> rewarded);
    void Earn();

    Settings settings_;
    bool initialized_ = false;
    int loads_ = 0;
    int shows_ = 0;
    std::string lastAdUnitId_;
    std::vector<AdOutcome> script_;
    std::vector<PendingLoad> pending_;
    std::vector<std::weak_ptr<Advert>> adverts_;

    AdOverlay overlay_;
    AdOutcome showing_ = AdOutcome::Loaded;
    float shownFor_ = 0.0f;
    std::function<void(const AdReward&)> rewarded_;
};

} // namespace engine
