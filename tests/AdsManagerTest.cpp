/*
 * Drives the rewarded-advert manager through scripted outcomes in a simulated game and checks what
 * the player receives, what is counted and what is logged. A typical test selects a reward,
 * scripts the next outcome, starts a load and advances time, then looks at the coins, energy,
 * wheel or game-over screen. The outcome must be scripted before the load, and the selected reward
 * stays in force for later adverts until another is chosen. Spin and life rewards also need a
 * running battle.
 */
#include "support/MetaFixtures.h"

#include "Scripts/Ads/AdsManager.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace metatest;
namespace keys = game::keys;
using engine::AdOutcome;
using engine::log::Level;

namespace {

class AdsManagerTest : public ::testing::Test {
protected:
    MetaWorld world;
    GameTestContext& ctx = world.ctx;
    // Constructed before the constructor body runs, so it also captures what the manager logs
    // while it starts.
    engine::log::ScopedLogCapture log;
    game::AdsManager* ads = nullptr;

    AdsManagerTest()
    {
        engine::SceneObject& holder = Pending(ctx, "Ads");
        ads = &holder.AddComponent<game::AdsManager>();
        // Assigned before SetActive(true), so the wheel is in place when the manager becomes
        // active.
        ads->_spinwheel = world.spinner;
        holder.SetActive(true);
        world.StartWallet();
    }

    /// Starts an advert whose outcome is scripted and runs the frames its
    /// load, showing and reward take (real time: the time scale does not matter).
    void Watch(AdOutcome outcome)
    {
        ctx.Ads().ScriptNext(outcome);
        ads->LoadRewardedAd();
        ctx.Seconds(1.0f);
    }

    std::vector<std::string> Lines(Level level) const
    {
        std::vector<std::string> out;
        for (const engine::log::Line& line : log.Lines()) {
            if (line.level == level) {
                out.push_back(line.text);
            }
        }
        return out;
    }
};

TEST_F(AdsManagerTest, TheManagerRegistersItselfAndStartsTheService)
{
    EXPECT_EQ(game::AdsManager::singletone, ads);
    EXPECT_TRUE(ctx.Ads().IsInitialized());
    ads->InitializateSDK();
    // The service is already initialized before InitializateSDK is called here, and the exact
    // comparison allows one INIT line in total, so a repeated start must not log again.
    EXPECT_EQ(Lines(Level::Info), std::vector<std::string>{"INIT"});
    ctx.Scene().Destroy(ads->Object());
    ctx.Frame();
    EXPECT_EQ(game::AdsManager::singletone, nullptr);
}

struct KindCase {
    const char* name;
    std::function<void(game::AdsManager&)> select;
    int coins;
    int energy;
};

// The last two choices pay nothing even when the advert is rewarded, yet the watch counter still
// rises for them.
const KindCase kKinds[] = {
    {"energy", [](game::AdsManager& a) { a.AddEnergy(); }, 0, 10},
    {"coins", [](game::AdsManager& a) { a.AddCoins(); }, 30, 0},
    {"none", [](game::AdsManager& a) { a.tempReward.clear(); }, 0, 0},
    {"unknown", [](game::AdsManager& a) { a.tempReward = "gems"; }, 0, 0},
};

// What the manager must do for one scripted outcome. When loadError is set, infoAfterLoading is
// not compared.
struct OutcomeCase {
    AdOutcome outcome;
    bool rewarded;
    const char* infoAfterLoading; // the second information line, or "" for none
    bool loadError;
};

// Loaded leaves the advert on screen, so within the one second that Watch runs it has not yet
// paid.
const OutcomeCase kOutcomes[] = {
    {AdOutcome::Loaded, false, "Rewarded ad loaded with response : ", false},
    {AdOutcome::Failed, false, "", true},
    {AdOutcome::Closed, false, "Rewarded ad loaded with response : ", false},
    {AdOutcome::Rewarded, true, "Rewarded ad loaded with response : ", false},
};

TEST_F(AdsManagerTest, EachKindWithEachOutcome)
{
    for (const KindCase& kind : kKinds) {
        for (const OutcomeCase& outcome : kOutcomes) {
            SCOPED_TRACE(testing::Message() << kind.name << " / outcome " << static_cast<int>(outcome.outcome));
            // The manager and store are shared by all sixteen rounds, so the totals restart here.
            // WATCH_REW must exist, even as 0, or the reward is not counted. Coins with Rewarded
            // ends at 30 coins, 0 energy and a count of 1.
            ctx.store.SetInt(keys::COINS, 0);
            ctx.store.SetInt(keys::ENERGY, 0);
            ctx.store.SetInt(keys::WATCH_REW, 0);
            // A capture per round, so that info[0] is this round's first line and not one from an
            // earlier round.
            engine::log::ScopedLogCapture lines;
            kind.select(*ads);
            Watch(outcome.outcome);

            EXPECT_EQ(world.Coins(), outcome.rewarded ? kind.coins : 0);
            EXPECT_EQ(world.Energy(), outcome.rewarded ? kind.energy : 0);
            EXPECT_EQ(ctx.store.GetInt(keys::WATCH_REW), outcome.rewarded ? 1 : 0) << "every kind counts";
            std::vector<std::string> info;
            std::vector<std::string> errors;
            // Everything that is not an error goes into info, so an unexpected warning would upset
            // the sizes checked below.
            for (const engine::log::Line& line : lines.Lines()) {
                (line.level == Level::Error ? errors : info).push_back(line.text);
            }
            ASSERT_FALSE(info.empty());
            EXPECT_EQ(info[0], "Loading the rewarded ad.");
            if (outcome.loadError) {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].rfind("Rewarded ad failed to load an ad with error : ", 0), 0u) << errors[0];
                EXPECT_GT(errors[0].size(), std::string("Rewarded ad failed to load an ad with error : ").size())
                    << "the error's text follows";
                EXPECT_EQ(info.size(), 1u);
                EXPECT_EQ(ads->LoadedAd(), nullptr);
            } else {
                EXPECT_TRUE(errors.empty());
                ASSERT_GE(info.size(), 2u);
                EXPECT_EQ(info[1].rfind(outcome.infoAfterLoading, 0), 0u) << info[1];
                EXPECT_EQ(info.size(), outcome.rewarded ? 3u : 2u);
                if (outcome.rewarded) {
                    EXPECT_EQ(info[2], "Rewarded ad rewarded the user. Type: test_reward, amount: 1.");
                }
            }
            // An advert still on screen is closed before the next one.
            ctx.Ads().CloseOverlay();
            ctx.Frames(2);
        }
    }
}

TEST_F(AdsManagerTest, SpinAndLifeWithEachOutcome)
{
    for (const OutcomeCase& outcome : kOutcomes) {
        SCOPED_TRACE(testing::Message() << "outcome " << static_cast<int>(outcome.outcome));
        // A new world per outcome, because isLife and the state of the battle would otherwise
        // carry over to the next one.
        MetaWorld fresh;
        engine::SceneObject& holder = Pending(fresh.ctx, "Ads");
        auto& manager = holder.AddComponent<game::AdsManager>();
        manager._spinwheel = fresh.spinner;
        holder.SetActive(true);
        fresh.StartBattle();
        auto watch = [&] {
            fresh.ctx.Ads().ScriptNext(outcome.outcome);
            manager.LoadRewardedAd();
            // Past the load and the close control's delay, then closed if still up.
            fresh.ctx.Seconds(2.0f);
            fresh.ctx.Ads().CloseOverlay();
            fresh.ctx.Frames(2);
        };

        fresh.OpenWheel();
        manager.GetExtrasSpin();
        watch();
        EXPECT_EQ(fresh.SpunAgain(), outcome.rewarded);
        EXPECT_EQ(fresh.WheelUntouched(), !outcome.rewarded);
        fresh.spinner->DisableSpinWheel();

        fresh.LoseBattle();
        manager.GetLife();
        watch();
        // A life takes two rewarded adverts: the first only sets isLife, so the game stays over
        // and paused.
        EXPECT_EQ(manager.isLife, outcome.rewarded);
        EXPECT_TRUE(fresh.gameOver->ActiveSelf()) << "one advert never grants the life";
        EXPECT_EQ(fresh.ctx.Scene().TimeScale(), 0.0f);
        EXPECT_EQ(fresh.Coins() + fresh.Energy(), 0);
    }
}

TEST_F(AdsManagerTest, AnAdvertLeftRunningToItsEndIsRewarded)
{
    ads->AddCoins();
    Watch(AdOutcome::Loaded);
    EXPECT_TRUE(ctx.Ads().Overlay().visible);
    EXPECT_EQ(world.Coins(), 0);
    // Seven seconds in all, enough for the advert to reach its end and pay without a scripted
    // reward.
    ctx.Seconds(6.0f);
    EXPECT_EQ(world.Coins(), 30);
}

TEST_F(AdsManagerTest, TheRewardLineGivesTheAmountInItsShortestForm)
{
    struct Case {
        double amount;
        const char* text;
    };
    const Case cases[] = {{1.0, "1"}, {2.5, "2.5"}, {10.0, "10"}, {0.1, "0.1"}};
    for (const Case& c : cases) {
        // This is the amount the advert reports, and the log must write 10.0 as 10 and 2.5 as 2.5.
        // The final full stop in the expected text ends the sentence.
        ctx.Ads().GetSettings().reward = engine::AdReward{"coins", c.amount};
        engine::log::ScopedLogCapture lines;
        ads->AddCoins();
        Watch(AdOutcome::Rewarded);
        EXPECT_TRUE(lines.Contains(Level::Info, std::string("Rewarded ad rewarded the user. Type: coins, amount: ") + c.text + "."))
            << c.text;
    }
}

TEST_F(AdsManagerTest, RewardsWithoutTheMissionKeyAreGrantedButNotCounted)
{
    ads->AddEnergy();
    Watch(AdOutcome::Rewarded);
    EXPECT_EQ(world.Energy(), 10);
    // The counter's key is absent in this test, and the reward must not create it.
    EXPECT_FALSE(ctx.store.HasKey(keys::WATCH_REW));
}

TEST_F(AdsManagerTest, AdvertsWorkWhileTheGameIsPaused)
{
    // A load or reward timed by the scaled clock would stall at scale 0.
    ctx.Scene().SetTimeScale(0.0f);
    ads->AddCoins();
    Watch(AdOutcome::Rewarded);
    EXPECT_EQ(world.Coins(), 30);
}

TEST_F(AdsManagerTest, ASecondLoadReleasesTheFirstAdvert)
{
    ads->AddCoins();
    Watch(AdOutcome::Loaded);
    // Holding a second reference keeps the advert alive after the manager lets go, so CanShow can
    // still be asked below.
    std::shared_ptr<engine::RewardedAd> first = ads->LoadedAd();
    ASSERT_NE(first, nullptr);
    ctx.Ads().ScriptNext(AdOutcome::Failed);
    ads->LoadRewardedAd();
    // No frame has run since the request, so the old advert must be released inside LoadRewardedAd
    // itself and not by a later callback.
    EXPECT_EQ(ads->LoadedAd(), nullptr);
    EXPECT_FALSE(first->CanShow()) << "destroyed before the second request";
    EXPECT_EQ(ctx.Ads().LoadCount(), 2);
}

TEST_F(AdsManagerTest, TheAdUnitOfTheManagerIsAskedFor)
{
    ads->_adUnitId = "unit-7";
    Watch(AdOutcome::Failed);
    EXPECT_EQ(ctx.Ads().LastAdUnitId(), "unit-7");
}

TEST_F(AdsManagerTest, CallbacksForAManagerThatIsGoneDoNothing)
{
    ads->AddCoins();
    ctx.Ads().ScriptNext(AdOutcome::Rewarded);
    ads->LoadRewardedAd();
    // The request is still pending when its owner goes away. Its callback must then neither pay
    // nor show the advert, hence both checks.
    ctx.Scene().Destroy(ads->Object());
    ctx.Seconds(1.0f);
    EXPECT_EQ(world.Coins(), 0);
    EXPECT_EQ(ctx.Ads().ShowCount(), 0);
}

TEST_F(AdsManagerTest, LifeRewardsComeInPairsAcrossGameOvers)
{
    world.StartBattle();
    ads->GetLife();

    world.LoseBattle();
    Watch(AdOutcome::Rewarded);
    EXPECT_TRUE(ads->isLife);
    EXPECT_TRUE(world.gameOver->ActiveSelf()) << "the first of a pair only pauses";
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(world.healthBar->FillAmount(), 0.0f);

    // The second reward completes the pair: isLife returns to false, the screen closes, time runs
    // and health is refilled.
    Watch(AdOutcome::Rewarded);
    EXPECT_FALSE(ads->isLife);
    EXPECT_FALSE(world.gameOver->ActiveSelf());
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(world.healthBar->FillAmount(), world.health->startHealth);

    // The next game over, in another battle of the same launch.
    world.EndBattle();
    world.StartBattle();
    world.LoseBattle();
    // isLife was left false, so the pairing starts anew: rewarded sets it, closed leaves it alone,
    // and the next rewarded grants the life.
    Watch(AdOutcome::Rewarded);
    EXPECT_TRUE(world.gameOver->ActiveSelf());
    EXPECT_TRUE(ads->isLife);
    Watch(AdOutcome::Closed);
    EXPECT_TRUE(world.gameOver->ActiveSelf()) << "a closed advert does not count";
    Watch(AdOutcome::Rewarded);
    EXPECT_FALSE(world.gameOver->ActiveSelf());
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

TEST_F(AdsManagerTest, APairingLeftHalfwaySurvivesIntoTheNextBattle)
{
    world.StartBattle();
    ads->GetLife();
    world.LoseBattle();
    Watch(AdOutcome::Rewarded);
    ASSERT_TRUE(ads->isLife);
    // isLife belongs to the manager, which outlives the battle, so neither the menu nor the
    // battle's end resets it. One reward in the next battle is then enough.
    game::GameEndManager::singletone->ReturnToMainMenu();
    world.EndBattle();

    world.StartBattle();
    world.LoseBattle();
    Watch(AdOutcome::Rewarded);
    EXPECT_FALSE(world.gameOver->ActiveSelf()) << "the second of the pair, one battle later";
    EXPECT_FALSE(ads->isLife);
}

TEST_F(AdsManagerTest, SpinRewardsCloseTheWheelAndOpenItAgain)
{
    world.StartBattle();
    world.OpenWheel();
    ads->GetExtrasSpin();
    Watch(AdOutcome::Rewarded);
    EXPECT_TRUE(world.SpunAgain());
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f);
    EXPECT_EQ(world.Coins(), 0);
    EXPECT_EQ(world.Energy(), 0);
}

struct NoBattleCase {
    const char* name;
    std::function<void(game::AdsManager&)> select;
};

TEST_F(AdsManagerTest, SpinAndLifeRewardsAfterTheBattleEndedAreDropped)
{
    const NoBattleCase cases[] = {
        {"spin", [](game::AdsManager& a) { a.GetExtrasSpin(); }},
        {"life", [](game::AdsManager& a) { a.GetLife(); }},
    };
    // A battle has existed and is over, so what remains of it must not be mistaken for a running
    // one.
    world.StartBattle();
    world.EndBattle();
    for (const NoBattleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.store.SetInt(keys::WATCH_REW, 0);
        engine::log::ScopedLogCapture lines;
        c.select(*ads);
        Watch(AdOutcome::Rewarded);
        EXPECT_EQ(ctx.store.GetInt(keys::WATCH_REW), 1) << "still counted";
        EXPECT_FALSE(world.wheelScreen->ActiveSelf()) << "no wheel in the menu";
        EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f) << "the menu is not paused";
        // A dropped life reward must not count as the first of a pair either.
        EXPECT_FALSE(ads->isLife);
        EXPECT_TRUE(lines.Contains(Level::Warn, "dropped: no battle is running"));
    }
}

TEST_F(AdsManagerTest, ASpinWithoutAWheelIsDropped)
{
    // With a battle running, the missing wheel is what causes the spin to be dropped.
    world.StartBattle();
    ads->_spinwheel = nullptr;
    ads->GetExtrasSpin();
    Watch(AdOutcome::Rewarded);
    EXPECT_TRUE(log.Contains(Level::Warn, "the reward wheel is missing"));
    // The game must not be left paused for a wheel that cannot open.
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

} // namespace
