/*
 * Drives a purchaser component against a game world and checks what each product identifier
 * changes: coins, energy, the health bar or the wheel. Some tests go through a purchase button and
 * the scripted store, others hand an identifier straight to OnPurchaseCompletedId. The fixture
 * starts neither wallet nor battle, so a test first brings the world into the state it needs.
 */
#include "support/MetaFixtures.h"

#include "Scripts/Purchases/Purchaser.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <string>

using namespace metatest;
namespace keys = game::keys;
using engine::log::Level;

namespace {

class PurchaserTest : public ::testing::Test {
protected:
    MetaWorld world;
    GameTestContext& ctx = world.ctx;
    game::Purchaser* purchaser = nullptr;
    engine::SceneObject* store = nullptr;

    PurchaserTest()
    {
        store = &Pending(ctx, "Store");
        purchaser = &store->AddComponent<game::Purchaser>();
        purchaser->_spinwheel = world.spinner;
        // The object is activated last, so the purchaser already has its wheel reference by then.
        store->SetActive(true);
    }

    /// A purchase button for `id` that reports to the purchaser; bought at once.
    void Buy(const std::string& id)
    {
        engine::SceneObject& button = ctx.Object("Buy " + id);
        auto& buy = button.AddComponent<engine::PurchaseButton>();
        buy.productId = id;
        buy.receiver = store;
        // PackTest calls Buy twice with one identifier, so the same product is added again and a
        // second button is made for it.
        ctx.Purchases().AddProduct(engine::Product{id, id, "0"});
        // Scripting the outcome has to come before the purchase, which would otherwise stop at the
        // store's confirmation.
        ctx.Purchases().ScriptNext(engine::PurchaseOutcome::Bought);
        buy.Buy();
        // The completion arrives during a scene frame, not inside Buy, so balances can only be
        // checked after this.
        ctx.Frame();
    }
};

// What one purchase of `id` must credit. The currency a pack does not sell is 0, so each row also
// checks that it is left alone.
struct PackCase {
    const char* id;
    int coins;
    int energy;
};

class PackTest : public PurchaserTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(PackTest, EachPackCreditsItsAmountEveryTimeItIsBought)
{
    world.StartWallet();
    Buy(GetParam().id);
    EXPECT_EQ(world.Coins(), GetParam().coins);
    EXPECT_EQ(world.Energy(), GetParam().energy);
    // A repeat purchase must add to the balance: the 750g pack gives 750, then 1500, while energy
    // stays at 0.
    Buy(GetParam().id);
    EXPECT_EQ(world.Coins(), 2 * GetParam().coins);
    EXPECT_EQ(world.Energy(), 2 * GetParam().energy);
}

INSTANTIATE_TEST_SUITE_P(Products, PackTest,
                         ::testing::Values(PackCase{"com.tallowmere.brackenvale.100g", 100, 0},
                                           PackCase{"com.tallowmere.brackenvale.750g", 750, 0},
                                           PackCase{"com.tallowmere.brackenvale.4000g", 4000, 0},
                                           PackCase{"com.tallowmere.brackenvale.9000g", 9000, 0},
                                           PackCase{"com.tallowmere.brackenvale.50e", 0, 50},
                                           PackCase{"com.tallowmere.brackenvale.230e", 0, 230},
                                           PackCase{"com.tallowmere.brackenvale.1400e", 0, 1400},
                                           PackCase{"com.tallowmere.brackenvale.3000e", 0, 3000}));

TEST_F(PurchaserTest, IdentifiersOutsideTheTableGrantNothingAndWarn)
{
    // Near misses in letter case, a missing suffix and a trailing space: matching must not fold
    // case, trim or accept a prefix.
    const char* ids[] = {"com.tallowmere.brackenvale.100G", "COM.TALLOWMERE.BRACKENVALE.100g", "com.tallowmere.brackenvale.100",
                         "com.tallowmere.brackenvale.100g ", "com.tallowmere.brackenvale.Health", ""};
    world.StartWallet();
    world.StartBattle();
    // With the battle lost, an identifier wrongly taken for the health product would close the
    // game over screen and be noticed below.
    world.LoseBattle();
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        // A fresh capture for each identifier, so that an earlier warning cannot satisfy this
        // round's check.
        engine::log::ScopedLogCapture log;
        purchaser->OnPurchaseCompletedId(id);
        EXPECT_EQ(world.Coins(), 0);
        EXPECT_EQ(world.Energy(), 0);
        EXPECT_TRUE(world.gameOver->ActiveSelf());
        EXPECT_TRUE(log.Contains(Level::Warn, "unknown product"));
    }
}

TEST_F(PurchaserTest, AHealthPurchaseRestoresTheBarAtOnce)
{
    world.StartBattle();
    world.LoseBattle();
    Buy("com.tallowmere.brackenvale.health");
    EXPECT_FLOAT_EQ(world.healthBar->FillAmount(), world.health->startHealth);
    EXPECT_FALSE(world.gameOver->ActiveSelf());
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
}

TEST_F(PurchaserTest, ASpinPurchaseReopensTheWheel)
{
    world.StartBattle();
    world.OpenWheel();
    Buy("com.tallowmere.brackenvale.spin");
    EXPECT_TRUE(world.SpunAgain());
    EXPECT_EQ(world.Coins(), 0);
}

TEST_F(PurchaserTest, SpinAndHealthWithNoBattleRunningAreDropped)
{
    world.StartBattle();
    // Ending a started battle covers the state a battle leaves behind, not just a world that never
    // had one.
    world.EndBattle();
    for (const char* id : {"com.tallowmere.brackenvale.spin", "com.tallowmere.brackenvale.health"}) {
        SCOPED_TRACE(id);
        engine::log::ScopedLogCapture log;
        purchaser->OnPurchaseCompletedId(id);
        EXPECT_FALSE(world.wheelScreen->ActiveSelf());
        EXPECT_FALSE(world.gameOver->ActiveSelf());
        EXPECT_TRUE(log.Contains(Level::Warn, "dropped: no battle is running"));
    }
}

TEST_F(PurchaserTest, APurchaseDeliveredBeforeTheCurrencyManagerRunsWaitsForIt)
{
    ASSERT_EQ(game::SoftValueManager::singletone, nullptr);
    purchaser->OnPurchaseCompletedId("com.tallowmere.brackenvale.750g");
    purchaser->OnPurchaseCompletedId("com.tallowmere.brackenvale.50e");
    // Gives the purchaser a frame without a currency manager; the credits must still be held
    // afterwards.
    ctx.Frame();
    EXPECT_EQ(world.Coins(), 0);
    EXPECT_EQ(purchaser->Held().HeldCoins(), 750);
    EXPECT_EQ(purchaser->Held().HeldEnergy(), 50);

    world.StartWallet();
    ctx.Frame();
    EXPECT_EQ(world.Coins(), 750);
    EXPECT_EQ(world.Energy(), 50);
    // The held amounts must be cleared once credited, or a later frame could pay the 750 coins
    // again.
    EXPECT_TRUE(purchaser->Held().Empty());
}

TEST_F(PurchaserTest, CreditsStopAtTheLargestBalance)
{
    world.StartWallet();
    // This is 647 below the largest int, so adding 9000 would overflow; the balance has to stop at
    // 2147483647.
    ctx.store.SetInt(keys::COINS, 2147483000);
    Buy("com.tallowmere.brackenvale.9000g");
    EXPECT_EQ(world.Coins(), 2147483647);
}

TEST_F(PurchaserTest, ACancelledPurchaseGrantsNothing)
{
    world.StartWallet();
    engine::SceneObject& button = ctx.Object("Buy");
    auto& buy = button.AddComponent<engine::PurchaseButton>();
    buy.productId = "com.tallowmere.brackenvale.100g";
    buy.receiver = store;
    ctx.Purchases().AddProduct(engine::Product{buy.productId, "coins", "0"});
    // No outcome is scripted here, so the store asks the buyer and shows its overlay.
    buy.Buy();
    ctx.Frame();
    ASSERT_TRUE(ctx.Purchases().Overlay().visible);
    ctx.Purchases().Cancel();
    ctx.Frames(2);
    EXPECT_EQ(world.Coins(), 0);
    // The same button must work after a cancellation, so the cancelled purchase may not stay
    // waiting and block this one.
    buy.Buy();
    ctx.Purchases().Confirm();
    ctx.Frames(2);
    EXPECT_EQ(world.Coins(), 100);
}

} // namespace
