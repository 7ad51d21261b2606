/*
 * Turns advert requests into callbacks that run from a queue at the start of a frame. A load waits
 * in pending_ until Update has counted its delay down, then its result is posted; a shown advert
 * takes over the one overlay, which later Updates advance until it earns the reward or closes. The
 * provider keeps only weak references to its adverts, while each advert holds a plain pointer back
 * that the provider clears when it is destroyed.
 */
#include "platform/ads/Ads.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

// Update comes first so that what it posts can run in the same frame. Callbacks run after it has
// finished, so one that starts a new load does not change pending_ while Update walks it.
void AdService::FrameStart(Scene& scene)
{
    Update(scene, scene.GetTime().frameTime);
    queue_.Run();
}

// The match is exact and case-sensitive: "closed" parses, "Closed" gives nullopt.
std::optional<AdOutcome> ParseAdOutcome(std::string_view text)
{
    if (text == "loaded") {
        return AdOutcome::Loaded;
    }
    if (text == "failed") {
        return AdOutcome::Failed;
    }
    if (text == "closed") {
        return AdOutcome::Closed;
    }
    if (text == "rewarded") {
        return AdOutcome::Rewarded;
    }
    return std::nullopt;
}

// ---- the test provider's advert -----------------------------------------------------------

class TestAdService::Advert : public RewardedAd {
public:
    Advert(TestAdService* service, int number, std::string adUnitId, AdOutcome outcome)
        : service_(service), number_(number), adUnitId_(std::move(adUnitId)), outcome_(outcome)
    {
    }

    std::string ResponseInfo() const override
    {
        return fmt::format("test advert {0} for ad unit {1}", number_, adUnitId_);
    }
    bool CanShow() const override { return service_ != nullptr && !shown_ && !destroyed_; }
    void Show(std::function<void(const AdReward&)> rewarded) override
    {
        // CanShow() also rules out a null service_, so it must be tested before the overlay is
        // read. An advert refused because another is on screen is not marked as shown and can be
        // tried again later.
        if (!CanShow() || service_->overlay_.visible) {
            return;
        }
        shown_ = true;
        service_->StartShow(*this, std::move(rewarded));
    }
    // Only blocks a later Show; an overlay already up for this advert keeps running.
    void Destroy() override { destroyed_ = true; }

    TestAdService* service_;
    int number_;
    std::string adUnitId_;
    AdOutcome outcome_;
    bool shown_ = false;
    bool destroyed_ = false;
};

// ---- TestAdService -----------------------------------------------------------------------------

TestAdService::TestAdService(Settings settings) : settings_(std::move(settings)) {}

TestAdService::~TestAdService()
{
    // Adverts the game still holds must not reach back into a provider that is gone.
    for (auto& weak : adverts_) {
        if (auto advert = weak.lock()) {
            advert->service_ = nullptr;
        }
    }
}

// Readiness is reported through the queue, never inside this call. Loads do not wait for it.
void TestAdService::Initialize(std::function<void()> done)
{
    initialized_ = true;
    Post(std::move(done));
}

void TestAdService::LoadRewarded(const std::string& adUnitId, const AdRequest&, AdLoadCallback loaded)
{
    ++loads_;
    lastAdUnitId_ = adUnitId;
    // Outcome and delay are fixed at the time of the request, so later changes to the script or
    // settings leave this load alone. With Failed and Closed scripted, three loads get Failed,
    // Closed and then defaultOutcome.
    AdOutcome outcome = settings_.defaultOutcome;
    if (!script_.empty()) {
        outcome = script_.front();
        script_.erase(script_.begin());
    }
    pending_.push_back(PendingLoad{settings_.loadDelay, outcome, adUnitId, std::move(loaded)});
}

void TestAdService::ScriptNext(AdOutcome outcome)
{
    script_.push_back(outcome);
}

// Once the reward is earned, rewarded_ is already empty and its call queued, so closing then loses
// nothing.
bool TestAdService::CloseOverlay()
{
    if (!overlay_.visible || !overlay_.closeShown) {
        return false;
    }
    overlay_.visible = false;
    // Closed before the end: the reward callback is dropped unheard.
    rewarded_ = nullptr;
    return true;
}

void TestAdService::StartShow(Advert& advert, std::function<void(const AdReward&)> rewarded)
{
    ++shows_;
    // A fresh overlay clears the countdown and the earned flag of the advert before.
    overlay_ = AdOverlay{};
    overlay_.visible = true;
    overlay_.secondsLeft = settings_.advertLength;
    overlay_.closeShown = settings_.closeDelay <= 0.0f;
    showing_ = advert.outcome_;
    shownFor_ = 0.0f;
    rewarded_ = std::move(rewarded);
}

void TestAdService::Earn()
{
    overlay_.rewardEarned = true;
    overlay_.closeShown = true;
    overlay_.secondsLeft = 0.0f;
    // Emptying rewarded_ as it is taken lets the reward be posted once at most. The reward's
    // values are copied now, so a later settings change does not alter them.
    if (auto call = std::exchange(rewarded_, nullptr)) {
        Post([call = std::move(call), reward = settings_.reward] { call(reward); });
    }
}

void TestAdService::Update(Scene&, float frameTime)
{
    for (PendingLoad& load : pending_) {
        load.remaining -= frameTime;
        // With a delay of 0.5 and frames of 0.25 seconds, a load falls due on the second Update.
        // One without a callback posts nothing and is still erased below.
        if (load.remaining > 0.0f || !load.loaded) {
            continue;
        }
        // An empty identifier fails the load whatever its scripted outcome.
        if (load.adUnitId.empty()) {
            Post([call = std::move(load.loaded)] { call(nullptr, AdError(1, "test advert: no ad unit identifier")); });
        } else if (load.outcome == AdOutcome::Failed) {
            Post([call = std::move(load.loaded)] { call(nullptr, AdError(3, "test advert: no fill (scripted failure)")); });
        } else {
            auto advert = std::make_shared<Advert>(this, loads_, load.adUnitId, load.outcome);
            adverts_.push_back(advert);
            // The queued call holds the shared pointer, which keeps the advert alive until the
            // game receives it; adverts_ alone would let it expire.
            Post([call = std::move(load.loaded), advert] { call(advert, std::nullopt); });
        }
    }
    std::erase_if(pending_, [](const PendingLoad& l) { return l.remaining <= 0.0f; });
    std::erase_if(adverts_, [](const std::weak_ptr<Advert>& w) { return w.expired(); });

    if (!overlay_.visible) {
        return;
    }
    // Closed and Rewarded end on the first Update after Show, so the overlay is up only until
    // then.
    switch (showing_) {
    case AdOutcome::Closed:
        rewarded_ = nullptr;
        overlay_.visible = false;
        break;
    case AdOutcome::Rewarded:
        Earn();
        overlay_.visible = false;
        break;
    case AdOutcome::Loaded:
    case AdOutcome::Failed:
        shownFor_ += frameTime;
        overlay_.secondsLeft = std::max(0.0f, settings_.advertLength - shownFor_);
        overlay_.closeShown = overlay_.closeShown || shownFor_ >= settings_.closeDelay;
        // The overlay stays up after the countdown until CloseOverlay, so the flag stops later
        // frames from earning again. With the default settings the close control appears at 1
        // second and the reward is earned at 5.
        if (overlay_.secondsLeft <= 0.0f && !overlay_.rewardEarned) {
            Earn();
        }
        break;
    }
}

TestAdService& TestAdService::Install(Scene& scene, Settings settings)
{
    auto owned = std::make_unique<TestAdService>(std::move(settings));
    // Taken before ownership moves to the scene, and valid for as long as the scene keeps the
    // service. The move to the base type makes it found as AdService.
    TestAdService& ref = *owned;
    std::unique_ptr<AdService> service = std::move(owned);
    scene.AddService<AdService>(std::move(service));
    return ref;
}

} // namespace engine
