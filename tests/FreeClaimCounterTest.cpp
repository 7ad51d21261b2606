/*
 * Drives the free-claim counter through its manager instead of its own methods: a claim is made,
 * one frame runs, then the label text and the button state are read. The parameterized test does
 * this for coins and for energy over two days, with the manager replaced in between while the
 * button stays. The last test needs no button and checks that the two currencies are counted
 * apart.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/FreeClaimCounter.h"
#include "Scripts/SoftValueManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace progresstest;

namespace {

struct Claim {
    const char* currency;
    const char* offer;
    // Makes one claim on the given manager, so a single test body can serve both currencies.
    std::function<void(game::SoftValueManager&)> claim;
};

class FreeClaimCounterTest : public ::testing::TestWithParam<Claim> {
protected:
    GameTestContext ctx;
    engine::Text* label = nullptr;
    engine::Button* button = nullptr;
    game::FreeClaimCounter* counter = nullptr;

    game::SoftValueManager& StartManager()
    {
        engine::SceneObject& currency = Pending(ctx, "Currency");
        currency.AddComponent<game::SoftValueManager>();
        currency.SetActive(true);
        ctx.Frame();
        return *game::SoftValueManager::singletone;
    }
    // Needs a running manager, so StartManager comes first. The counter's fields are filled before
    // the object is switched on, and the label is expected to be right straight after that,
    // without a frame.
    void StartButton()
    {
        engine::SceneObject& o = Pending(ctx, "FreeButton");
        label = &Label(ctx, "Label", &o);
        button = &o.AddComponent<engine::Button>();
        counter = &o.AddComponent<game::FreeClaimCounter>();
        counter->currency = GetParam().currency;
        counter->offer = GetParam().offer;
        counter->label = label;
        counter->button = button;
        o.SetActive(true);
    }
};

TEST_P(FreeClaimCounterTest, CountsDownGreysOutAndOpensAgainTheNextDay)
{
    const Claim& c = GetParam();
    game::SoftValueManager* manager = &StartManager();
    StartButton();
    EXPECT_EQ(label->GetText(), std::string(c.offer) + " (2 left)");
    EXPECT_TRUE(button->IsInteractable());

    c.claim(*manager);
    ctx.Frame();
    EXPECT_EQ(label->GetText(), std::string(c.offer) + " (1 left)");
    EXPECT_TRUE(button->IsInteractable());
    c.claim(*manager);
    ctx.Frame();
    EXPECT_EQ(label->GetText(), std::string(c.offer) + " (none left)");
    EXPECT_FALSE(button->IsInteractable());
    c.claim(*manager); // refused: stays at none
    ctx.Frame();
    EXPECT_FALSE(button->IsInteractable());

    // The next day's start opens two claims again.
    ctx.clock.AddDays(1);
    // The old manager has to be gone before the new one starts, hence the frame after Destroy. The
    // counter was set up under the old one and must now show the count of its successor. The local
    // pointer is reassigned because the object it pointed to no longer exists.
    ctx.Scene().Destroy(manager->Object());
    ctx.Frame();
    manager = &StartManager();
    ctx.Frame();
    EXPECT_EQ(label->GetText(), std::string(c.offer) + " (2 left)");
    EXPECT_TRUE(button->IsInteractable());
}

INSTANTIATE_TEST_SUITE_P(
    FreeClaims, FreeClaimCounterTest,
    ::testing::Values(Claim{"coins", "Free coins +20", [](game::SoftValueManager& m) { m.GetFreeCoins(); }},
                      Claim{"energy", "Free energy +5", [](game::SoftValueManager& m) { m.GetFreeEnergy(); }}),
    [](const ::testing::TestParamInfo<Claim>& p) { return std::string(p.param.currency); });

// Two coin claims take coins from 2 to 0 while energy stays at 2.
TEST(FreeClaimCounter, OneCurrencysClaimsLeaveTheOthersCount)
{
    GameTestContext ctx;
    engine::SceneObject& currency = Pending(ctx, "Currency");
    currency.AddComponent<game::SoftValueManager>();
    currency.SetActive(true);
    ctx.Frame();
    game::SoftValueManager::singletone->GetFreeCoins();
    game::SoftValueManager::singletone->GetFreeCoins();
    EXPECT_EQ(game::SoftValueManager::singletone->FreeCoinsLeft(), 0);
    EXPECT_EQ(game::SoftValueManager::singletone->FreeEnergyLeft(), 2);
    EXPECT_EQ(game::ClaimsLeftText("Free", 0), "Free (none left)");
    EXPECT_EQ(game::ClaimsLeftText("Free", 1), "Free (1 left)");
}

} // namespace
