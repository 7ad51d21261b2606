/*
 * Drives an ad provider through a scene at a fixed 60 frames a second and checks when its
 * callbacks arrive, what they carry and which thread they run on. The fixture installs a test
 * provider with short, known delays. Its helpers load, show and step time, while the callbacks
 * record their findings in one shared struct that the tests read afterwards. An advert has to be
 * loaded, and frames run past the load delay, before it can be shown. A second, hand-written
 * provider posts its result from a worker thread to check the hand-over to the next frame.
 */
#include "platform/ads/Ads.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// What the callbacks saw, and whether every one of them ran inside a frame
/// on the thread that runs the scene.
struct Seen {
    int loads = 0;
    std::shared_ptr<RewardedAd> advert;
    std::optional<AdError> error;
    std::vector<AdReward> rewards;
    int initialised = 0;
    // Both flags start true and are only ever ANDed in Note, so a single callback outside a frame
    // or on another thread leaves its mark until the test ends.
    bool allInFrame = true;
    bool allOnGameThread = true;
};

struct AdsFixture : ::testing::Test {
    // Declared before the scene built from it, so it is destroyed after the scene.
    Registry registry;
    std::unique_ptr<Scene> scene;
    TestAdService* ads = nullptr;
    Seen seen;
    // True only while a frame is running; Note reads it to tell a callback run by the frame from
    // one run directly inside a call.
    bool inFrame = false;
    std::thread::id gameThread = std::this_thread::get_id();

    AdsFixture()
    {
        scene = std::make_unique<Scene>(registry);
        TestAdSettings settings;
        // Run(0.4f) stops short of this delay and Run(0.6f) goes past it; the tests rely on both.
        settings.loadDelay = 0.5f;
        settings.advertLength = 5.0f;
        settings.closeDelay = 1.0f;
        settings.reward = AdReward{"gems", 2.5};
        ads = &TestAdService::Install(*scene, settings);
    }

    void Note()
    {
        seen.allInFrame = seen.allInFrame && inFrame;
        seen.allOnGameThread = seen.allOnGameThread && std::this_thread::get_id() == gameThread;
    }
    void Run(float seconds)
    {
        // Rounds to the nearest whole frame, so float error in the division cannot drop one: 0.6 s
        // gives 36 frames and 3 * kFrame gives 3.
        const int frames = static_cast<int>(seconds / kFrame + 0.5f);
        for (int i = 0; i < frames; ++i) {
            inFrame = true;
            scene->Frame(kFrame);
            inFrame = false;
        }
    }
    void Load(const std::string& adUnitId = kTestRewardedAdUnitId)
    {
        AdService& service = *scene->Service<AdService>();
        // The callback captures the fixture and runs in a later frame, so `seen` changes only once
        // the test has run enough frames.
        service.LoadRewarded(adUnitId, service.NewRequest(), [this](std::shared_ptr<RewardedAd> advert, std::optional<AdError> error) {
            Note();
            ++seen.loads;
            seen.advert = std::move(advert);
            seen.error = std::move(error);
        });
    }
    void Show()
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(seen.advert, nullptr);
        seen.advert->Show([this](const AdReward& reward) {
            Note();
            // Appended rather than overwritten, so a reward paid twice shows up as a size of 2.
            seen.rewards.push_back(reward);
        });
    }
    /// Loads and waits for the advert.
    void Loaded()
    {
        Load();
        Run(0.6f);
        ASSERT_EQ(seen.loads, 1);
        ASSERT_NE(seen.advert, nullptr);
    }
};

TEST_F(AdsFixture, FailedLoadGivesTheErrorToTheCallback)
{
    scene->SetTimeScale(0.0f); // the delay is real time: a paused game still loads
    ads->ScriptNext(AdOutcome::Failed);
    Load();
    EXPECT_EQ(seen.loads, 0); // never inside the call
    // 24 frames are 0.4 s, short of the 0.5 s delay; the 12 after them make 0.6 s.
    Run(0.4f);
    EXPECT_EQ(seen.loads, 0);
    Run(0.2f);
    ASSERT_EQ(seen.loads, 1);
    EXPECT_EQ(seen.advert, nullptr);
    ASSERT_TRUE(seen.error.has_value());
    EXPECT_NE(seen.error->Message().find("scripted failure"), std::string::npos);
    EXPECT_EQ(ads->LastAdUnitId(), kTestRewardedAdUnitId);

    // The script is used up: the next load succeeds.
    Load();
    Run(0.6f);
    EXPECT_EQ(seen.loads, 2);
    EXPECT_NE(seen.advert, nullptr);
    EXPECT_FALSE(seen.error.has_value());
    EXPECT_FALSE(seen.advert->ResponseInfo().empty());
}

TEST_F(AdsFixture, LoadWithoutAdUnitIdentifierFails)
{
    Load("");
    Run(0.6f);
    ASSERT_EQ(seen.loads, 1);
    EXPECT_EQ(seen.advert, nullptr);
    ASSERT_TRUE(seen.error.has_value());
    EXPECT_NE(seen.error->Message().find("ad unit"), std::string::npos);
}

TEST_F(AdsFixture, ClosingEarlyCallsNoReward)
{
    Loaded();
    EXPECT_TRUE(seen.advert->CanShow());
    Show();
    EXPECT_FALSE(seen.advert->CanShow());
    EXPECT_TRUE(ads->Overlay().visible);

    // Half a second in, the close control is still hidden, as it needs 1 s. One more second makes
    // 1.5 s, leaving 5 - 1.5 = 3.5 s of the advert.
    Run(0.5f);
    EXPECT_FALSE(ads->Overlay().closeShown);
    EXPECT_FALSE(ads->CloseOverlay()); // no close control yet
    Run(1.0f);
    EXPECT_TRUE(ads->Overlay().closeShown);
    EXPECT_NEAR(ads->Overlay().secondsLeft, 3.5f, 0.05f);
    EXPECT_TRUE(ads->CloseOverlay());
    EXPECT_FALSE(ads->Overlay().visible);

    // Longer than the whole 5 s advert, so a countdown still running after the close would have
    // paid its reward by now.
    Run(6.0f);
    EXPECT_TRUE(seen.rewards.empty());
    Show(); // shown once already
    EXPECT_FALSE(ads->Overlay().visible);
}

TEST_F(AdsFixture, WatchingToTheEndCallsTheRewardOnceWithTypeAndAmount)
{
    Loaded();
    Show();
    Run(2.0f);
    EXPECT_NEAR(ads->Overlay().secondsLeft, 3.0f, 0.05f);
    EXPECT_TRUE(seen.rewards.empty());
    // 2.0 + 3.1 = 5.1 s, just past the advert's length, so the reward is due although the overlay
    // is still open.
    Run(3.1f);
    EXPECT_TRUE(ads->Overlay().visible); // the viewer still closes it
    EXPECT_TRUE(ads->Overlay().rewardEarned);
    ASSERT_EQ(seen.rewards.size(), 1u);
    EXPECT_EQ(seen.rewards[0].type, "gems");
    EXPECT_EQ(seen.rewards[0].amount, 2.5);

    EXPECT_TRUE(ads->CloseOverlay());
    Run(1.0f);
    EXPECT_EQ(seen.rewards.size(), 1u);
    EXPECT_EQ(ads->ShowCount(), 1);
}

// One scripted outcome and the number of rewards it must lead to; the name becomes the test's
// suffix.
struct ScriptCase {
    const char* name;
    AdOutcome outcome;
    size_t rewards;
};

class ScriptedShowTable : public AdsFixture, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedShowTable, OutcomeDecidesTheRewardWithoutAViewer)
{
    ads->ScriptNext(GetParam().outcome);
    Loaded();
    Show();
    // Three frames are far less than the 5 s advert, so a reward here comes from the script and
    // not from the countdown.
    Run(3 * kFrame);
    EXPECT_EQ(seen.rewards.size(), GetParam().rewards);
    EXPECT_FALSE(ads->Overlay().visible);
    EXPECT_TRUE(seen.allInFrame);
}

INSTANTIATE_TEST_SUITE_P(Ads, ScriptedShowTable,
                         ::testing::Values(ScriptCase{"Closed", AdOutcome::Closed, 0},
                                           ScriptCase{"Rewarded", AdOutcome::Rewarded, 1}),
                         [](const ::testing::TestParamInfo<ScriptCase>& p) { return std::string(p.param.name); });

TEST_F(AdsFixture, CallbacksArriveDuringAFrameOnTheGameThread)
{
    scene->Service<AdService>()->Initialize([this] {
        Note();
        ++seen.initialised;
    });
    EXPECT_EQ(seen.initialised, 0);
    ads->ScriptNext(AdOutcome::Rewarded);
    Load();
    Run(0.6f);
    Show();
    // One frame has to be enough to deliver the scripted reward.
    Run(kFrame);
    EXPECT_EQ(seen.initialised, 1);
    EXPECT_EQ(seen.loads, 1);
    EXPECT_EQ(seen.rewards.size(), 1u);
    EXPECT_TRUE(seen.allInFrame);
    EXPECT_TRUE(seen.allOnGameThread);
    EXPECT_EQ(ads->PendingCallbacks(), 0u);
}

/// A provider that finishes its loads on a worker thread, as a real one would.
class WorkerThreadAds : public AdService {
public:
    void Initialize(std::function<void()> done) override { Post(std::move(done)); }
    void LoadRewarded(const std::string&, const AdRequest&, AdLoadCallback loaded) override
    {
        // The callback is moved into the thread and copied into the posted closure, so neither
        // refers to an argument that is gone by then. The thread also uses the provider itself,
        // which must outlive it.
        worker = std::thread([this, loaded = std::move(loaded)] {
            Post([loaded] { loaded(nullptr, AdError(2, "network")); });
        });
    }
    // Has to be joined before the provider is destroyed or loads again, because destroying or
    // assigning over a joinable std::thread terminates the program.
    std::thread worker;
};

TEST_F(AdsFixture, ResultsPostedFromAnotherThreadRunInTheNextFrame)
{
    Scene other(registry);
    auto& provider = other.AddService<WorkerThreadAds>();
    provider.LoadRewarded("unit", {}, [this](std::shared_ptr<RewardedAd>, std::optional<AdError> error) {
        Note();
        ++seen.loads;
        seen.error = std::move(error);
    });
    // Joining first guarantees that the post has happened, so the checks below do not depend on
    // thread timing.
    provider.worker.join();
    EXPECT_EQ(seen.loads, 0); // posted, not run
    EXPECT_EQ(provider.PendingCallbacks(), 1u);
    // Run steps the fixture's own scene, so the flag is raised by hand around the other scene's
    // frame.
    inFrame = true;
    other.Frame(kFrame);
    inFrame = false;
    ASSERT_EQ(seen.loads, 1);
    EXPECT_EQ(seen.error->Message(), "network");
    EXPECT_TRUE(seen.allOnGameThread);
    EXPECT_TRUE(seen.allInFrame);
}

TEST_F(AdsFixture, DestroyedAdvertCannotBeShown)
{
    Loaded();
    seen.advert->Destroy();
    EXPECT_FALSE(seen.advert->CanShow());
    Show();
    EXPECT_FALSE(ads->Overlay().visible);
    EXPECT_EQ(ads->ShowCount(), 0);
}

TEST_F(AdsFixture, AdvertHeldAfterTheProviderIsGoneIsHarmless)
{
    Loaded();
    // Keeps the advert alive past the scene. `ads` must not be used after the scene is reset.
    std::shared_ptr<RewardedAd> kept = seen.advert;
    seen.advert.reset();
    scene.reset();
    EXPECT_FALSE(kept->CanShow());
    kept->Show([](const AdReward&) { FAIL() << "no provider to reward"; });
}

TEST(AdOutcome, ParsesAutomationWords)
{
    EXPECT_EQ(ParseAdOutcome("loaded"), AdOutcome::Loaded);
    EXPECT_EQ(ParseAdOutcome("failed"), AdOutcome::Failed);
    EXPECT_EQ(ParseAdOutcome("closed"), AdOutcome::Closed);
    EXPECT_EQ(ParseAdOutcome("rewarded"), AdOutcome::Rewarded);
    // Matching is case-sensitive, and an unknown word gives no value rather than a default
    // outcome.
    EXPECT_EQ(ParseAdOutcome("Rewarded"), std::nullopt);
}

} // namespace
