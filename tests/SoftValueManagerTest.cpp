/*
 * Checks the currency manager against a key-value store: starting grant, daily free claims,
 * debits, credits with their upper limit, and prizes that pay in through the manager. The store,
 * clock and calendar in the test context outlive a manager, so destroying one and starting another
 * plays a new launch of the game on the same save. StartManager and Restart run the frame in which
 * a manager registers and makes its launch decisions. Tests that skip that frame see a manager
 * which has granted nothing.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/AddEnergy.h"
#include "Scripts/AddGold.h"
#include "Scripts/Keys.h"
#include "Scripts/SoftValueManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using namespace progresstest;
namespace keys = game::keys;

namespace {

class SoftValueManagerTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    // Point to the labels of the latest manager; Restart replaces both, so a label fetched earlier
    // is out of date.
    engine::Text* coins = nullptr;
    engine::Text* energy = nullptr;

    /// A currency manager with its two labels, as the menu carries it. The
    /// manager registers itself in the frame after it comes alive.
    game::SoftValueManager& StartManager()
    {
        engine::SceneObject& menu = Pending(ctx, "Currency");
        coins = &Label(ctx, "Coins", &menu);
        energy = &Label(ctx, "Energy", &menu);
        auto& manager = menu.AddComponent<game::SoftValueManager>();
        // Wired while the object is still off, because the first run already writes the balances
        // into the labels.
        manager.coinsText = coins;
        manager.energyText = energy;
        menu.SetActive(true);
        ctx.Frame();
        return manager;
    }

    /// The next start of the game on the same store: a new manager.
    game::SoftValueManager& Restart()
    {
        if (game::SoftValueManager* old = game::SoftValueManager::singletone) {
            ctx.Scene().Destroy(old->Object());
        }
        // Lets the old manager go before the new one registers in the same static pointer.
        ctx.Frame();
        return StartManager();
    }
};

TEST_F(SoftValueManagerTest, FirstLaunchGrantsTheStartingAmountsAndOpensTodaysClaims)
{
    // Built by hand without labels, so the manager also has to run when it has none to write to.
    engine::SceneObject& menu = Pending(ctx, "Currency");
    auto& manager = menu.AddComponent<game::SoftValueManager>();
    menu.SetActive(true);
    EXPECT_EQ(game::SoftValueManager::singletone, nullptr) << "registers only when it first runs";
    ctx.Frame();
    EXPECT_EQ(game::SoftValueManager::singletone, &manager);

    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 100);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50);
    // A missing key reads as 0 too, so presence is checked apart from the value.
    EXPECT_TRUE(ctx.store.HasKey(keys::COINS_COUNT));
    EXPECT_EQ(ctx.store.GetInt(keys::COINS_COUNT), 0);
    EXPECT_TRUE(ctx.store.HasKey(keys::ENERGY_COUNT));
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY_COUNT), 0);
    EXPECT_EQ(ctx.store.GetString(keys::TEMP_DAY_CLAIMS), ctx.calendar.TodayText());
}

TEST_F(SoftValueManagerTest, LabelsShowTheBalancesAtTheFirstRun)
{
    StartManager();
    EXPECT_EQ(coins->GetText(), "100");
    EXPECT_EQ(energy->GetText(), "50");
}

TEST_F(SoftValueManagerTest, TheStartingGrantFollowsTheMissingDayTextOnly)
{
    ctx.store.SetInt(keys::COINS, 7);
    ctx.store.SetInt(keys::ENERGY, 3);
    StartManager();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 100) << "no day text yet: overwritten";
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 50);

    // The day text now exists from the first start, and that alone keeps the next start from
    // overwriting these balances.
    ctx.store.SetInt(keys::COINS, 7);
    ctx.store.SetInt(keys::ENERGY, 3);
    Restart();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 7) << "a later start grants nothing";
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 3);
    EXPECT_EQ(coins->GetText(), "7");
}

// Lets the same sequence run for both currencies; they differ in the method, the two keys and the
// amount.
struct FreeClaim {
    const char* name;
    std::function<void(game::SoftValueManager&)> claim;
    std::string_view balanceKey;
    std::string_view countKey;
    int amount;
};

const FreeClaim kFreeClaims[] = {
    {"coins", [](game::SoftValueManager& m) { m.GetFreeCoins(); }, keys::COINS, keys::COINS_COUNT, 20},
    {"energy", [](game::SoftValueManager& m) { m.GetFreeEnergy(); }, keys::ENERGY, keys::ENERGY_COUNT, 5},
};

TEST_F(SoftValueManagerTest, TwoFreeClaimsADayAndTwoMoreAfterADayChange)
{
    for (const FreeClaim& c : kFreeClaims) {
        SCOPED_TRACE(c.name);
        // On the second pass this sets the clock back from the 24th to the 23rd, so both passes
        // begin on the same day.
        ctx.clock.Set(engine::DateTime{2026, 12, 23, 10, 0, 0});
        game::SoftValueManager& manager = Restart();
        ctx.store.SetInt(c.countKey, 0);
        // Read after the restart, since the first start grants its amounts. For coins 100 becomes
        // 140 after two claims and 180 after the next day's two.
        const int start = ctx.store.GetInt(c.balanceKey);

        for (int i = 0; i < 3; ++i) {
            c.claim(manager);
        }
        EXPECT_EQ(ctx.store.GetInt(c.balanceKey), start + 2 * c.amount) << "the third claim of the day is ignored";
        EXPECT_EQ(ctx.store.GetInt(c.countKey), 2);

        // Past midnight with the game still open: the claims reset only at the next start.
        ctx.clock.AddDays(1);
        c.claim(manager);
        EXPECT_EQ(ctx.store.GetInt(c.balanceKey), start + 2 * c.amount);

        game::SoftValueManager& next = Restart();
        // The day is compared when a manager starts, so the count returns to zero here and not at
        // midnight.
        EXPECT_EQ(ctx.store.GetInt(c.countKey), 0);
        for (int i = 0; i < 3; ++i) {
            c.claim(next);
        }
        EXPECT_EQ(ctx.store.GetInt(c.balanceKey), start + 4 * c.amount);
        EXPECT_EQ(ctx.store.GetString(keys::TEMP_DAY_CLAIMS), ctx.calendar.TodayText());
    }
}

// The stored day is tested for being different, not for being earlier. Three claims succeed in
// all, giving 160 coins, and the count is 1 because it was reset before the third.
TEST_F(SoftValueManagerTest, AClockSetBackIsADayChangeToo)
{
    game::SoftValueManager& manager = StartManager();
    manager.GetFreeCoins();
    manager.GetFreeCoins();
    ctx.clock.AddDays(-1);
    Restart().GetFreeCoins();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS_COUNT), 1);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 100 + 3 * 20);
}

TEST_F(SoftValueManagerTest, DebitsAreTakenOnlyWhenTheBalanceCoversThem)
{
    struct Case {
        int balance;
        int amount;
        bool paid;
        int after;
    };
    // Covers a balance that is exactly enough, one unit short, and a debit of 0, which counts as
    // paid.
    const Case cases[] = {
        {30, 30, true, 0}, {29, 30, false, 29}, {100, 70, true, 30}, {49, 50, false, 49}, {5, 0, true, 5},
    };
    game::SoftValueManager& manager = StartManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.balance << " - " << c.amount);
        ctx.store.SetInt(keys::ENERGY, c.balance);
        // A marker text shows whether the label was written at all, even when the balance stays
        // the same.
        energy->SetText("untouched");
        EXPECT_EQ(manager.MinusEnergy(c.amount), c.paid);
        EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), c.after);
        EXPECT_EQ(energy->GetText(), c.paid ? std::to_string(c.after) : "untouched")
            << "a refused debit leaves the label";
    }
}

TEST_F(SoftValueManagerTest, ADebitWithoutEnergyCreatesItAtZeroAndIsRefused)
{
    // Not run yet, so no starting grant either.
    auto& manager = ctx.Object("Currency").AddComponent<game::SoftValueManager>();
    // No frame has run, so the balance key does not exist; the call creates it before comparing.
    EXPECT_FALSE(manager.MinusEnergy(1));
    EXPECT_TRUE(ctx.store.HasKey(keys::ENERGY));
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 0);
}

TEST_F(SoftValueManagerTest, CreditsStopAtTheLargest32BitValue)
{
    constexpr int kTop = std::numeric_limits<int>::max();
    game::SoftValueManager& manager = StartManager();

    // Leaves room for 10, so a credit of 50 must end at the limit instead of wrapping to a
    // negative number.
    ctx.store.SetInt(keys::COINS, kTop - 10);
    manager.AddCoins(50);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), kTop);
    EXPECT_EQ(coins->GetText(), std::to_string(kTop));
    manager.AddCoins(kTop);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), kTop);

    ctx.store.SetInt(keys::ENERGY, kTop - 1);
    manager.AddEnergy(9000);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), kTop);
    // An ordinary debit from the limit still subtracts exactly.
    EXPECT_TRUE(manager.MinusEnergy(70));
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), kTop - 70);

    // A debit of a negative amount near the top is a credit, and stops there too.
    EXPECT_TRUE(manager.MinusEnergy(std::numeric_limits<int>::min()));
    // Negating the smallest int does not fit into an int, so the amount cannot simply be negated
    // and added.
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), kTop);

    EXPECT_EQ(game::SaturatingAdd(kTop, 1), kTop);
    EXPECT_EQ(game::SaturatingAdd(std::numeric_limits<int>::min(), -1), std::numeric_limits<int>::min());
    EXPECT_EQ(game::SaturatingAdd(40, -50), -10);
}

TEST_F(SoftValueManagerTest, ACreditOfZeroCreatesAMissingBalance)
{
    // Without a frame there is no starting grant, so the 0 found below comes from the credit
    // itself.
    auto& manager = ctx.Object("Currency").AddComponent<game::SoftValueManager>();
    manager.AddCoins(0);
    EXPECT_TRUE(ctx.store.HasKey(keys::COINS));
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 0);
}

TEST_F(SoftValueManagerTest, ACreditOfZeroRewritesTheLabels)
{
    game::SoftValueManager& manager = StartManager();
    // Emptied first, so that the balances can come back just through the two calls.
    coins->SetText("");
    energy->SetText("");
    manager.AddCoins(0);
    manager.AddEnergy(0);
    EXPECT_EQ(coins->GetText(), "100");
    EXPECT_EQ(energy->GetText(), "50");
}

TEST_F(SoftValueManagerTest, PrizesPayOnceWhenTheyFirstRunAndEveryCloneAgain)
{
    StartManager();
    engine::SceneObject& gold = Pending(ctx, "GoldPrize");
    gold.AddComponent<game::AddGold>().goldCount = 75;
    engine::SceneObject& power = Pending(ctx, "EnergyPrize");
    power.AddComponent<game::AddEnergy>();
    gold.SetActive(true);
    power.SetActive(true);
    // More frames than needed, to show that a prize does not pay again while it stays alive: 100 +
    // 75 coins and 50 + 50 energy.
    ctx.Frames(3);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 175);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 100);
    EXPECT_EQ(coins->GetText(), "175");

    // A clone is a new component with its own first run and pays once more, with the amount copied
    // from the original: 175 + 75 = 250.
    ctx.Scene().Clone(gold, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    ctx.Scene().Clone(power, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    ctx.Frames(2);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 250);
    EXPECT_EQ(ctx.store.GetInt(keys::ENERGY), 150);
}

// With no manager registered a prize must leave the store untouched, not even creating the keys.
TEST_F(SoftValueManagerTest, APrizeBeforeTheManagerPaysNothingAndDoesNotCrash)
{
    ctx.Object("GoldPrize").AddComponent<game::AddGold>();
    ctx.Object("EnergyPrize").AddComponent<game::AddEnergy>();
    ctx.Frame();
    EXPECT_FALSE(ctx.store.HasKey(keys::COINS));
    EXPECT_FALSE(ctx.store.HasKey(keys::ENERGY));
}

} // namespace
