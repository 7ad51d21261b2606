/*
 * Runs the daily missions manager against a test store, clock and scene, and checks what it writes
 * and shows. Counters in the store decide which buttons can be pressed, a claim replaces its
 * counter with a large negative value and credits the currency, and the stored day decides whether
 * creating the manager puts the counters back to 0. The unreal missions follow the same path from
 * store to button but survive a change of day. Tests set the store first and then show the screen
 * again, since showing is what makes the buttons catch up.
 */
#include "support/CutStore.h"
#include "support/ProgressFixtures.h"

#include "Scripts/DailyMissionsManager.h"
#include "Scripts/Keys.h"
#include "Scripts/SoftValueManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// The keys a new day puts back to 0. The last is the tally behind the "n/4" text, so it has to
// fall together with the four mission counters.
constexpr std::string_view kDailyCounters[] = {keys::BATTLE_COUNT, keys::UPGRADE_CHARACTER, keys::WATCH_REW,
                                               keys::COLLECT_AIRDROP, keys::COMPLETE_MISSIONS};
constexpr std::string_view kUnrealKeys[] = {keys::UNREAL1, keys::UNREAL1_COMPLETE, keys::UNREAL2,
                                            keys::UNREAL2_COMPLETE, keys::UNREAL3, keys::UNREAL3_COMPLETE};

// Pointers to the parts of the current screen. OpenScreen replaces them all, so references a test
// took from an earlier screen are stale after Restart.
class DailyMissionsTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* screen = nullptr;
    engine::Text* daily = nullptr;
    engine::Text* unreal = nullptr;
    std::vector<engine::Button*> dailyButtons;
    std::vector<engine::SceneObject*> unrealButtons;

    /// The currency manager, run once so that credits can land.
    void StartWallet()
    {
        ctx.Object("Currency").AddComponent<game::SoftValueManager>();
        ctx.Frame();
        // Zeroed after the manager's first frame, so the tests can compare the balances with the
        // bare reward whatever that start stored.
        ctx.store.SetInt(keys::COINS, 0);
        ctx.store.SetInt(keys::ENERGY, 0);
    }

    /// The manager on the missions screen itself, created (and shown) now.
    game::DailyMissionsManager& OpenScreen()
    {
        // The object stays inactive until the texts and both button lists are assigned; the final
        // SetActive(true) is the first show, and it already finds everything in place. The order
        // of the buttons is the order of the missions: battle, upgrade, adverts, airdrops.
        screen = &Pending(ctx, "Missions");
        daily = &Label(ctx, "Daily", screen);
        unreal = &Label(ctx, "Unreal", screen);
        auto& missions = screen->AddComponent<game::DailyMissionsManager>();
        missions.dailyText = daily;
        missions.dailyUnrealText = unreal;
        dailyButtons.clear();
        unrealButtons.clear();
        for (int i = 0; i < 4; ++i) {
            engine::SceneObject& b = ctx.Object("Daily" + std::to_string(i), screen);
            dailyButtons.push_back(&b.AddComponent<engine::Button>());
            missions.dailyBtns.emplace_back(&b);
        }
        for (int i = 0; i < 3; ++i) {
            engine::SceneObject& b = ctx.Object("Unreal" + std::to_string(i), screen);
            b.AddComponent<engine::Button>();
            // Unreal buttons start hidden, because a mission not yet reached shows no button at
            // all, while a daily button stays visible and is merely not interactable.
            b.SetActive(false);
            unrealButtons.push_back(&b);
            missions.unrealBtns.emplace_back(&b);
        }
        screen->SetActive(true);
        return missions;
    }

    // Triggers the refresh without creating a new manager, so the stored day is not compared
    // again. No frame is needed in between.
    void Reshow()
    {
        screen->SetActive(false);
        screen->SetActive(true);
    }

    /// The next start of the game: the old screen goes, a new one is created.
    game::DailyMissionsManager& Restart()
    {
        // The frame lets the destruction finish before a second manager is created on the same
        // store.
        ctx.Scene().Destroy(*screen);
        ctx.Frame();
        return OpenScreen();
    }

    // The state of all four buttons in mission order, so that one comparison also catches a wrong
    // neighbour changing.
    std::vector<bool> DailyInteractable() const
    {
        std::vector<bool> out;
        for (const engine::Button* b : dailyButtons) {
            out.push_back(b->interactable);
        }
        return out;
    }
};

TEST_F(DailyMissionsTest, AFreshInstallCreatesEveryKeyAndShowsNothingDone)
{
    OpenScreen();
    EXPECT_EQ(ctx.store.GetString(keys::TEMP_DAY), ctx.calendar.TodayText());
    for (std::string_view key : kDailyCounters) {
        EXPECT_TRUE(ctx.store.HasKey(key)) << key;
        EXPECT_EQ(ctx.store.GetInt(key), 0) << key;
    }
    for (std::string_view key : kUnrealKeys) {
        EXPECT_TRUE(ctx.store.HasKey(key)) << key;
        EXPECT_EQ(ctx.store.GetInt(key), 0) << key;
    }
    EXPECT_EQ(daily->GetText(), "0/4");
    EXPECT_EQ(unreal->GetText(), "0/3");
    EXPECT_EQ(DailyInteractable(), std::vector<bool>(4, false));
}

// The text is a function of the calendar because the parameters are built before any fixture, and
// so before the test's own calendar exists.
struct StoredDay {
    const char* name;
    std::function<std::string(const engine::Calendar&)> text;
    bool resets;
};

class DailyResetTest : public DailyMissionsTest, public ::testing::WithParamInterface<StoredDay> {};

TEST_P(DailyResetTest, TheStoredDayDecidesTheResetWhenTheManagerIsCreated)
{
    ctx.store.SetString(keys::TEMP_DAY, GetParam().text(ctx.calendar));
    for (std::string_view key : kDailyCounters) {
        // A claimed value rather than 0, so that a counter left alone and a counter reset can be
        // told apart.
        ctx.store.SetInt(key, -10000);
    }
    ctx.store.SetInt(keys::UNREAL1, 3);
    // The "1/3" expected below comes from this tally, not from the state of the single missions.
    ctx.store.SetInt(keys::UNREAL_MISSIONS, 1);

    OpenScreen();
    for (std::string_view key : kDailyCounters) {
        EXPECT_EQ(ctx.store.GetInt(key), GetParam().resets ? 0 : -10000) << key;
    }
    EXPECT_EQ(ctx.store.GetString(keys::TEMP_DAY), GetParam().resets ? ctx.calendar.TodayText() : GetParam().text(ctx.calendar));
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL1), 3) << "the unreal missions are never reset";
    EXPECT_EQ(unreal->GetText(), "1/3");
}

// Only a text equal to today's keeps the counters. A later day resets just as an earlier one does,
// so the test is for difference and not for order, and text that is no date counts as different.
INSTANTIATE_TEST_SUITE_P(
    Days, DailyResetTest,
    ::testing::Values(
        StoredDay{"today", [](const engine::Calendar& c) { return c.TodayText(); }, false},
        StoredDay{"yesterday", [](const engine::Calendar& c) { return engine::Calendar::Format(engine::Calendar::AddDays(c.Today(), -1)); }, true},
        StoredDay{"tomorrow", [](const engine::Calendar& c) { return engine::Calendar::Format(engine::Calendar::AddDays(c.Today(), 1)); }, true},
        StoredDay{"garbage", [](const engine::Calendar&) { return std::string("not a day"); }, true},
        StoredDay{"empty", [](const engine::Calendar&) { return std::string(); }, true}),
    [](const testing::TestParamInfo<StoredDay>& param) { return std::string(param.param.name); });

TEST_F(DailyMissionsTest, ShowingTheScreenAgainPastMidnightKeepsTheOldDay)
{
    OpenScreen();
    ctx.store.SetInt(keys::BATTLE_COUNT, 2);
    // The clock passes midnight while the same manager lives on. Its counter stays 2 and the
    // button stays usable until a new manager compares the days.
    ctx.clock.AddDays(1);
    Reshow();
    EXPECT_EQ(ctx.store.GetInt(keys::BATTLE_COUNT), 2);
    EXPECT_TRUE(dailyButtons[0]->interactable);
    Restart();
    EXPECT_EQ(ctx.store.GetInt(keys::BATTLE_COUNT), 0) << "the next start resets";
    EXPECT_FALSE(dailyButtons[0]->interactable);
}

TEST_F(DailyMissionsTest, ButtonsFollowTheCountersEachTimeTheScreenShows)
{
    struct Case {
        int battles, upgrades, adverts, airdrops;
        std::vector<bool> interactable;
    };
    // The airdrop mission needs 5, so 4 leaves it off and 5 turns it on; one is enough for the
    // others. The last row holds counters that went on counting after a claim: -10000 + 5 = -9995
    // is still far below 5, and -100000 + 1 = -99999 far below 1.
    const Case cases[] = {
        {1, 0, 0, 0, {true, false, false, false}},
        {0, 1, 0, 4, {false, true, false, false}},
        {0, 0, 3, 5, {false, false, true, true}},
        {-10000, -99999, -9999, -9995, {false, false, false, false}},
    };
    OpenScreen();
    for (const Case& c : cases) {
        ctx.store.SetInt(keys::BATTLE_COUNT, c.battles);
        ctx.store.SetInt(keys::UPGRADE_CHARACTER, c.upgrades);
        ctx.store.SetInt(keys::WATCH_REW, c.adverts);
        ctx.store.SetInt(keys::COLLECT_AIRDROP, c.airdrops);
        Reshow();
        EXPECT_EQ(DailyInteractable(), c.interactable) << c.battles << " " << c.upgrades << " " << c.adverts << " " << c.airdrops;
    }
}

// One daily mission: the claim to call, the index of its button, the counter with the value that
// makes it claimable, the balances after payment and the value the claim leaves in the counter.
struct DailyClaim {
    const char* name;
    void (game::DailyMissionsManager::*claim)();
    size_t entry;
    std::string_view counter;
    int done;
    int coins;
    int energy;
    int after;
};

class DailyClaimTest : public DailyMissionsTest, public ::testing::WithParamInterface<DailyClaim> {};

TEST_P(DailyClaimTest, AClaimPaysDisablesItsButtonAndStoresItsClaimValue)
{
    const DailyClaim& c = GetParam();
    StartWallet();
    game::DailyMissionsManager& missions = OpenScreen();
    ctx.store.SetInt(c.counter, c.done);
    // The store was written behind the manager's back, so the button becomes usable only after
    // this show.
    Reshow();
    ASSERT_TRUE(dailyButtons[c.entry]->interactable);

    (missions.*c.claim)();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), c.coins);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), c.energy);
    EXPECT_FALSE(dailyButtons[c.entry]->interactable);
    EXPECT_EQ(daily->GetText(), "1/4");
    EXPECT_EQ(ctx.store.GetInt(keys::COMPLETE_MISSIONS), 1);
    EXPECT_EQ(ctx.store.GetInt(c.counter), c.after);

    // Later events keep counting from the claim value: the mission stays done for the day.
    ctx.store.SetInt(c.counter, ctx.store.GetInt(c.counter) + 7);
    Reshow();
    EXPECT_FALSE(dailyButtons[c.entry]->interactable);
    EXPECT_EQ(daily->GetText(), "1/4");
}

INSTANTIATE_TEST_SUITE_P(
    Claims, DailyClaimTest,
    ::testing::Values(DailyClaim{"battle", &game::DailyMissionsManager::GetBattleReward, 0, keys::BATTLE_COUNT, 1, 50, 0, -10000},
                      DailyClaim{"upgrade", &game::DailyMissionsManager::GetUpgradeReward, 1, keys::UPGRADE_CHARACTER, 1, 0, 25, -100000},
                      DailyClaim{"advert", &game::DailyMissionsManager::GetWatchReward, 2, keys::WATCH_REW, 1, 50, 0, -10000},
                      DailyClaim{"airdrops", &game::DailyMissionsManager::GetAirdropReward, 3, keys::COLLECT_AIRDROP, 5, 50, 25, -10000}),
    [](const testing::TestParamInfo<DailyClaim>& param) { return std::string(param.param.name); });

TEST_F(DailyMissionsTest, AllFourClaimsShowFourOfFourAndTheNextDayStartsAtZero)
{
    StartWallet();
    game::DailyMissionsManager& missions = OpenScreen();
    // The counters are still 0 here. The claim methods pay whenever they are called; the count
    // gates the button, not the method.
    missions.GetBattleReward();
    missions.GetUpgradeReward();
    missions.GetWatchReward();
    missions.GetAirdropReward();
    EXPECT_EQ(daily->GetText(), "4/4");
    // Coins are 50 + 0 + 50 + 50 = 150 and energy is 0 + 25 + 0 + 25 = 50.
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 150);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50);
    ctx.clock.AddDays(1);
    Restart();
    EXPECT_EQ(daily->GetText(), "0/4");
}

// One unreal mission, which lives in two keys: both must be 1 before its button appears, and the
// claim then moves the state key to 3.
struct UnrealClaim {
    const char* name;
    void (game::DailyMissionsManager::*claim)();
    size_t entry;
    std::string_view state;
    std::string_view reached;
    int coins;
    int energy;
};

class UnrealClaimTest : public DailyMissionsTest, public ::testing::WithParamInterface<UnrealClaim> {};

TEST_P(UnrealClaimTest, AReachedMissionShowsItsButtonAndItsClaimPaysOnce)
{
    const UnrealClaim& c = GetParam();
    StartWallet();
    game::DailyMissionsManager& missions = OpenScreen();
    EXPECT_FALSE(unrealButtons[c.entry]->ActiveSelf());

    // Only one of the two keys: not reached yet.
    ctx.store.SetInt(c.reached, 1);
    Reshow();
    EXPECT_FALSE(unrealButtons[c.entry]->ActiveSelf());
    ctx.store.SetInt(c.state, 1);
    Reshow();
    ASSERT_TRUE(unrealButtons[c.entry]->ActiveSelf());

    (missions.*c.claim)();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), c.coins);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), c.energy);
    EXPECT_EQ(ctx.store.GetInt(c.state), 3);
    EXPECT_EQ(unreal->GetText(), "1/3");
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL_MISSIONS), 1);
    Reshow();
    EXPECT_TRUE(unrealButtons[c.entry]->ActiveSelf()) << "stays on the screen";
    // Unlike an unreached mission, a claimed one keeps its button visible but dead, so the state 3
    // has to be told apart from both 0 and 1.
    EXPECT_FALSE(unrealButtons[c.entry]->GetComponent<engine::Button>()->interactable);
    for (size_t other = 0; other < unrealButtons.size(); ++other) {
        if (other != c.entry) {
            EXPECT_FALSE(unrealButtons[other]->ActiveSelf()) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, UnrealClaimTest,
    ::testing::Values(UnrealClaim{"first", &game::DailyMissionsManager::Get1UnrealReward, 0, keys::UNREAL1, keys::UNREAL1_COMPLETE, 200, 50},
                      UnrealClaim{"second", &game::DailyMissionsManager::Get2UnrealReward, 1, keys::UNREAL2, keys::UNREAL2_COMPLETE, 200, 50},
                      UnrealClaim{"third", &game::DailyMissionsManager::Get3UnrealReward, 2, keys::UNREAL3, keys::UNREAL3_COMPLETE, 0, 200}),
    [](const testing::TestParamInfo<UnrealClaim>& param) { return std::string(param.param.name); });

// Here the manager sits on its own active object, so creating it and showing the screen are
// separate events: the first resets the day, the second refreshes through the MissionsScreen
// component.
TEST_F(DailyMissionsTest, AManagerBesideItsScreenResetsAtLaunchAndRefreshesWhenTheScreenShows)
{
    ctx.store.SetString(keys::TEMP_DAY, "01/01/2000 00:00:00");
    ctx.store.SetInt(keys::BATTLE_COUNT, 4);
    engine::SceneObject& shown = Pending(ctx, "MissionsScreen");
    engine::SceneObject& claim = ctx.Object("Claim", &shown);
    auto& button = claim.AddComponent<engine::Button>();
    engine::Text& text = Label(ctx, "Text", &shown);

    auto& missions = ctx.Object("Missions").AddComponent<game::DailyMissionsManager>();
    EXPECT_EQ(ctx.store.GetInt(keys::BATTLE_COUNT), 0) << "reset as soon as it is created";
    // Assigned after creation, so the reset above ran without any button or text. With one entry
    // in the list, only the battle mission has a button.
    missions.dailyBtns = {engine::ObjectRef(&claim)};
    missions.dailyText = &text;
    shown.AddComponent<game::MissionsScreen>()._missions = &missions;
    EXPECT_TRUE(button.interactable) << "the screen is hidden: nothing refreshed yet";

    shown.SetActive(true);
    EXPECT_FALSE(button.interactable);
    EXPECT_EQ(text.GetText(), "0/4");

    // Hidden and shown again within one frame: refreshed all the same.
    ctx.store.SetInt(keys::BATTLE_COUNT, 1);
    ctx.Frame();
    EXPECT_FALSE(button.interactable) << "refreshed only when shown";
    shown.SetActive(false);
    shown.SetActive(true);
    EXPECT_TRUE(button.interactable);

    // A screen whose manager is gone shows what it showed.
    ctx.Scene().Destroy(missions.Object());
    ctx.Frame();
    // A refresh would now switch the button off, so its staying on proves that the show did
    // nothing.
    ctx.store.SetInt(keys::BATTLE_COUNT, 0);
    shown.SetActive(false);
    shown.SetActive(true);
    EXPECT_TRUE(button.interactable);
}

// The day has to be stored after the counters. Were it written first, a cut after 1 write would
// leave today's date beside counters of -10000, and the next start would see no reason to reset.
TEST_F(DailyMissionsTest, AResetCutShortAtAnyWriteRunsAgainAtTheNextStart)
{
    // Yesterday's missions, all claimed.
    const std::string yesterday = engine::Calendar::Format(engine::Calendar::AddDays(ctx.calendar.Today(), -1));
    CutStore cut(ctx.store);
    // The manager writes through the cutting store, while the test sets up and checks the real one
    // directly and is not affected by the cut.
    ctx.Scene().ProvideService<engine::KeyValueStore>(&cut);
    // Five counters and the day make six writes, so the range runs from nothing written to a
    // complete reset.
    for (int writes = 0; writes <= 6; ++writes) {
        SCOPED_TRACE(testing::Message() << "killed after " << writes << " writes");
        ctx.store.SetString(keys::TEMP_DAY, yesterday);
        for (std::string_view key : kDailyCounters) {
            ctx.store.SetInt(key, -10000);
        }
        ctx.store.SetInt(keys::UNREAL1, 0);
        cut.CutAfter(writes);
        OpenScreen();
        ctx.Scene().Destroy(*screen);
        ctx.Frame();

        cut.Restore();
        OpenScreen();
        EXPECT_EQ(ctx.store.GetString(keys::TEMP_DAY), ctx.calendar.TodayText());
        for (std::string_view key : kDailyCounters) {
            EXPECT_EQ(ctx.store.GetInt(key), 0) << key << ": today's missions start afresh";
        }
        ctx.Scene().Destroy(*screen);
        ctx.Frame();
    }
}

TEST_F(DailyMissionsTest, ACreditWaitsForTheCurrencyManager)
{
    // StartWallet is left out on purpose: the claim is stored at once, but the 50 coins stay
    // pending and land only when a currency manager runs, giving 5 + 50 = 55.
    game::DailyMissionsManager& missions = OpenScreen();
    ctx.store.SetInt(keys::COINS, 5);
    missions.GetBattleReward();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 5);
    EXPECT_EQ(ctx.store.GetInt(keys::BATTLE_COUNT), -10000);
    ctx.store.SetString(keys::TEMP_DAY_CLAIMS, ctx.calendar.TodayText());
    ctx.Object("Currency").AddComponent<game::SoftValueManager>();
    ctx.Frames(2);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 55);
}

TEST_F(DailyMissionsTest, ScreenListsShorterThanTheMissionsAreSkipped)
{
    // Neither texts nor buttons are assigned. Refreshing and claiming the last entry of each kind
    // must skip the missing parts and still store the claim values.
    engine::SceneObject& bare = Pending(ctx, "Bare");
    auto& missions = bare.AddComponent<game::DailyMissionsManager>();
    bare.SetActive(true);
    ctx.store.SetInt(keys::UNREAL3, 1);
    ctx.store.SetInt(keys::UNREAL3_COMPLETE, 1);
    missions.RefreshMissions();
    missions.GetAirdropReward();
    missions.Get3UnrealReward();
    EXPECT_EQ(ctx.store.GetInt(keys::COLLECT_AIRDROP), -10000);
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL3), 3);
}

} // namespace
