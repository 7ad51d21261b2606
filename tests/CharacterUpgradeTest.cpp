/*
 * Exercises the character upgrade screen against a key-value store, and the component that shows
 * one of several character models. Showing the screen loads level and price and creates a missing
 * price; a press then spends coins, raises the level, sets the next price and refreshes the
 * labels, or at level 20 writes the maximum and mission flags instead. The screen keeps its loaded
 * numbers between showings, so tests that change the store must hide and show it again before
 * pressing, unless stale numbers are the point. The model tests pass an index and see which
 * objects stay active.
 */
#include "support/CutStore.h"
#include "support/ProgressFixtures.h"

#include "Scripts/CharacterUpgrade.h"
#include "Scripts/ChoosingCharacter.h"
#include "Scripts/Keys.h"
#include "Scripts/PlayerCharackteristick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// Holds the store and the screen's parts for one test. The pointers stay null until OpenScreen
// runs, which one test uses to tell its first round from the rest.
class CharacterUpgradeTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* screen = nullptr;
    engine::Text* gold = nullptr;
    engine::Text* price = nullptr;
    engine::Text* levelLabel = nullptr;
    engine::Image* bar = nullptr;

    /// The upgrade screen as the menu carries it, shown once.
    game::CharacterUpgrade& OpenScreen()
    {
        screen = &Pending(ctx, "UpgradeScreen");
        gold = &Label(ctx, "Gold", screen);
        price = &Label(ctx, "Cost", screen);
        levelLabel = &Label(ctx, "Level", screen);
        // Starts at 0.7, a fill that none of the tests expects, so a bar left untouched shows up.
        bar = &Meter(ctx, "LevelBar", 0.7f, screen);
        auto& upgrade = screen->AddComponent<game::CharacterUpgrade>();
        upgrade.goldText = gold;
        upgrade.costText = price;
        upgrade.levelText = levelLabel;
        upgrade.levelProgress = bar;
        // Shown only once the references are set, since showing is what loads the numbers and
        // writes them to the labels.
        screen->SetActive(true);
        return upgrade;
    }

    void Reopen()
    {
        screen->SetActive(false);
        screen->SetActive(true);
    }
};

TEST_F(CharacterUpgradeTest, AFreshInstallShowsLevelOneAndTheFirstPrice)
{
    // This component creates the level key. The screen creates only the price key, so the level
    // has to exist before the screen opens if it is to read 1.
    ctx.Object("Player").AddComponent<game::PlayerCharackteristick>();
    ctx.Frame();
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 1);

    game::CharacterUpgrade& upgrade = OpenScreen();
    EXPECT_EQ(upgrade.level, 1);
    EXPECT_EQ(upgrade.cost, 100);
    EXPECT_EQ(ctx.store.GetInt(keys::COST), 100) << "the price key is made on first showing";
    EXPECT_EQ(price->GetText(), "Upgrade  100");
    EXPECT_EQ(levelLabel->GetText(), "1");
    EXPECT_EQ(gold->GetText(), "0");
    EXPECT_FLOAT_EQ(bar->FillAmount(), 0.05f);
}

TEST_F(CharacterUpgradeTest, TheLevelKeyIsMadeOnlyWhenMissing)
{
    ctx.store.SetInt(keys::PLAYER_LEVEL, 7);
    ctx.Object("Player").AddComponent<game::PlayerCharackteristick>();
    ctx.Frame();
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 7);
}

TEST_F(CharacterUpgradeTest, NineteenUpgradesFollowTheSinglePrecisionPriceTable)
{
    // Prices for leaving levels 1 to 19. Together they come to exactly the 49460 coins given
    // below, so the last upgrade ends at 0. The first is not stored beforehand: the missing price
    // key gives 100.
    const int prices[19] = {100, 131, 171, 223, 290, 378, 492, 640, 833, 1083,
                            1408, 1831, 2381, 3096, 4025, 5233, 6803, 8844, 11498};
    ctx.store.SetInt(keys::PLAYER_LEVEL, 1);
    ctx.store.SetInt(keys::COINS, 49460);
    game::CharacterUpgrade& upgrade = OpenScreen();
    int spent = 0;
    for (int step = 0; step < 19; ++step) {
        SCOPED_TRACE(testing::Message() << "from level " << step + 1);
        EXPECT_EQ(upgrade.cost, prices[step]);
        EXPECT_EQ(price->GetText(), "Upgrade  " + std::to_string(prices[step]));
        upgrade.UpgradePlayer();
        spent += prices[step];
        EXPECT_EQ(ctx.store.GetInt(keys::COINS), 49460 - spent);
        EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), step + 2);
        EXPECT_EQ(gold->GetText(), std::to_string(49460 - spent));
        EXPECT_EQ(levelLabel->GetText(), std::to_string(step + 2));
        // Stays 0 even on the step that reaches level 20; the flag is raised by a press made at
        // the maximum, not by arriving there.
        EXPECT_EQ(ctx.store.GetInt(keys::MAX_UPGRADE), 0);
    }
    EXPECT_EQ(spent, 49460);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 0);
    EXPECT_EQ(ctx.store.GetInt(keys::COST), 14948) << "shown, never charged";
    EXPECT_FLOAT_EQ(bar->FillAmount(), 1.0f);
}

TEST_F(CharacterUpgradeTest, PricesDependOnTheSinglePrecisionProduct)
{
    // 1.3f is a little under 1.3: 100 × 1.3f is 129.99999... until the product
    // is rounded to float, where it is 130. Without the rounding every price
    // after the first drifts low (130, 169, 220, ...).
    struct Case {
        int price;
        int next;
    };
    // The next price is the product cut to a whole number, plus one: 4025 × 1.3 is 5232.5, giving
    // 5233, and 0 gives 1. For two billion the product of 2.6 billion exceeds an int, so the
    // result is held at 2147483647.
    const Case cases[] = {{100, 131}, {4025, 5233}, {11498, 14948}, {0, 1}, {2000000000, 2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(game::CharacterUpgrade::NextCost(c.price), c.next) << c.price;
    }
}

TEST_F(CharacterUpgradeTest, AnUpgradeIsPaidOnlyWhenTheCoinsCoverIt)
{
    struct Case {
        int coins;
        bool paid;
    };
    const Case cases[] = {{100, true}, {99, false}, {0, false}, {250, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        ctx.store.SetInt(keys::PLAYER_LEVEL, 1);
        ctx.store.SetInt(keys::COST, 100);
        ctx.store.SetInt(keys::COINS, c.coins);
        ctx.store.SetInt(keys::UPGRADE_CHARACTER, 0);
        // A marker distinct from the 0 and 1 the screen writes: 0 afterwards shows that a paid
        // upgrade clears the flag, and 5 that a refused one leaves it alone.
        ctx.store.SetInt(keys::MAX_UPGRADE, 5);
        game::CharacterUpgrade& upgrade = screen == nullptr ? OpenScreen() : *screen->GetComponent<game::CharacterUpgrade>();
        // Without this the second round would still hold the price 131 and level 2 left by the
        // first.
        Reopen();
        upgrade.UpgradePlayer();
        EXPECT_EQ(ctx.store.GetInt(keys::COINS), c.paid ? c.coins - 100 : c.coins);
        EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), c.paid ? 2 : 1);
        EXPECT_EQ(ctx.store.GetInt(keys::COST), c.paid ? 131 : 100);
        EXPECT_EQ(upgrade.cost, c.paid ? 131 : 100);
        EXPECT_EQ(ctx.store.GetInt(keys::UPGRADE_CHARACTER), c.paid ? 1 : 0) << "daily mission 2";
        EXPECT_EQ(ctx.store.GetInt(keys::MAX_UPGRADE), c.paid ? 0 : 5);
        EXPECT_EQ(price->GetText(), c.paid ? "Upgrade  131" : "Upgrade  100");
    }
}

TEST_F(CharacterUpgradeTest, TheUpgradeUsesTheNumbersLastShown)
{
    ctx.store.SetInt(keys::PLAYER_LEVEL, 3);
    ctx.store.SetInt(keys::COST, 171);
    ctx.store.SetInt(keys::COINS, 1000);
    game::CharacterUpgrade& upgrade = OpenScreen();
    // Changed behind the screen's back: the loaded price and level still hold.
    ctx.store.SetInt(keys::COST, 900);
    // Pays the loaded 171 and derives 223 from it; the stored 900 is overwritten without being
    // used.
    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 1000 - 171);
    EXPECT_EQ(ctx.store.GetInt(keys::COST), 223);
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 4);

    ctx.store.SetInt(keys::PLAYER_LEVEL, 20);
    // The check against the maximum sees 4 and lets the purchase through, but the new level is
    // counted from the stored 20, which gives 21 and not 5.
    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 21) << "the maximum test uses the level last loaded (4)";
    EXPECT_EQ(upgrade.level, 21);
    EXPECT_EQ(ctx.store.GetInt(keys::MAX_UPGRADE), 0);
}

TEST_F(CharacterUpgradeTest, AGameKilledDuringAnUpgradeNeverLosesCoinsWithoutTheLevel)
{
    CutStore cut(ctx.store);
    // Provided before the screen is opened, so that the screen's writes go through the cut; the
    // test's own setup still writes to the real store.
    ctx.Scene().ProvideService<engine::KeyValueStore>(&cut);
    game::CharacterUpgrade& upgrade = OpenScreen();
    for (int writes = 0; writes <= 6; ++writes) {
        SCOPED_TRACE(testing::Message() << "killed after " << writes << " writes");
        ctx.store.SetInt(keys::PLAYER_LEVEL, 1);
        ctx.store.SetInt(keys::COST, 100);
        ctx.store.SetInt(keys::COINS, 150);
        ctx.store.SetInt(keys::UPGRADE_CHARACTER, 0);
        Reopen();
        // Armed after the reopen, so only the writes of the press are counted.
        cut.CutAfter(writes);
        upgrade.UpgradePlayer();
        cut.Restore();
        // Once the coins are gone, level and price have to be there already, so the coins must be
        // written after both. A cut that leaves the level raised and the coins untouched is
        // accepted.
        if (ctx.store.GetInt(keys::COINS) < 150) {
            EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 2) << "coins taken, so the level was raised";
            EXPECT_EQ(ctx.store.GetInt(keys::COST), 131);
        }
    }
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 50) << "the last run was not cut short";
}

TEST_F(CharacterUpgradeTest, NoUpgradeCounterIsMadeBeforeTheDailyMissionsExist)
{
    ctx.store.SetInt(keys::PLAYER_LEVEL, 1);
    ctx.store.SetInt(keys::COINS, 100);
    OpenScreen().UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 2);
    // GetInt reads 0 for a missing key as well, so only HasKey can tell that none was made.
    EXPECT_FALSE(ctx.store.HasKey(keys::UPGRADE_CHARACTER));
}

TEST_F(CharacterUpgradeTest, AtTheMaximumEveryPressWritesTheFlagsAndAClaimedMissionStaysClaimed)
{
    ctx.store.SetInt(keys::PLAYER_LEVEL, 20);
    ctx.store.SetInt(keys::COST, 14948);
    ctx.store.SetInt(keys::COINS, 20000);
    ctx.store.SetInt(keys::UNREAL3, 0);
    ctx.store.SetInt(keys::UNREAL3_COMPLETE, 0);
    game::CharacterUpgrade& upgrade = OpenScreen();

    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::MAX_UPGRADE), 1);
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL3), 1) << "unreal mission 3 reached";
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL3_COMPLETE), 1);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 20000) << "no coins at the maximum";
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 20);
    EXPECT_EQ(ctx.store.GetInt(keys::COST), 14948);

    // The mission is claimed; later presses write the flag again but leave the claim.
    ctx.store.SetInt(keys::UNREAL3, 3);
    // Cleared so that the second press has to write it again for the check to pass.
    ctx.store.SetInt(keys::MAX_UPGRADE, 0);
    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::MAX_UPGRADE), 1);
    EXPECT_EQ(ctx.store.GetInt(keys::UNREAL3), 3);
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 20000);
}

TEST_F(CharacterUpgradeTest, AMissingLevelShowsZeroAndTheFirstUpgradeMakesItOne)
{
    // No level key is set, so it reads as 0, and the missing price becomes 100, which these coins
    // just cover.
    ctx.store.SetInt(keys::COINS, 100);
    game::CharacterUpgrade& upgrade = OpenScreen();
    EXPECT_EQ(levelLabel->GetText(), "0");
    EXPECT_FLOAT_EQ(bar->FillAmount(), 0.0f);
    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 1);
    EXPECT_EQ(levelLabel->GetText(), "1");
}

TEST_F(CharacterUpgradeTest, AScreenWithoutItsLabelsStillUpgrades)
{
    ctx.store.SetInt(keys::PLAYER_LEVEL, 1);
    ctx.store.SetInt(keys::COINS, 150);
    engine::SceneObject& bare = Pending(ctx, "Bare");
    // None of the text or image references is assigned, so loading and refreshing must cope with
    // empty ones; the price still defaults to 100.
    auto& upgrade = bare.AddComponent<game::CharacterUpgrade>();
    bare.SetActive(true);
    upgrade.UpgradePlayer();
    EXPECT_EQ(ctx.store.GetInt(keys::COINS), 50);
    EXPECT_EQ(ctx.store.GetInt(keys::PLAYER_LEVEL), 2);
}

struct ChoiceCase {
    int number;
    int shown; // -1: none
};

class ChoosingCharacterTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosingCharacterTest, ShowsTheChosenCharacterInBattleAndInTheMenu)
{
    GameTestContext ctx;
    engine::SceneObject& holder = ctx.Object("Choice");
    auto& choice = holder.AddComponent<game::ChoosingCharacter>();
    std::vector<engine::SceneObject*> level;
    std::vector<engine::SceneObject*> menu;
    for (int i = 0; i < 4; ++i) {
        level.push_back(&ctx.Object("Level" + std::to_string(i)));
        menu.push_back(&ctx.Object("Menu" + std::to_string(i)));
        // Model 2 starts visible and no case picks it, so each case also shows that the previous
        // model is hidden. With 4 and -1, outside the list, nothing remains shown.
        level.back()->SetActive(i == 2);
        menu.back()->SetActive(i == 2);
        choice.charactersOnLevel.emplace_back(level.back());
        choice.charactersOnMainScreen.emplace_back(menu.back());
    }
    choice.EnableCharacter(GetParam().number);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(level[static_cast<size_t>(i)]->ActiveSelf(), i == GetParam().shown) << "battle model " << i;
        EXPECT_EQ(menu[static_cast<size_t>(i)]->ActiveSelf(), i == GetParam().shown) << "menu model " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, ChoosingCharacterTest,
                         ::testing::Values(ChoiceCase{0, 0}, ChoiceCase{3, 3}, ChoiceCase{1, 1}, ChoiceCase{4, -1},
                                           ChoiceCase{-1, -1}));

TEST(ChoosingCharacter, AMissingOrDestroyedModelIsSkipped)
{
    GameTestContext ctx;
    auto& choice = ctx.Object("Choice").AddComponent<game::ChoosingCharacter>();
    engine::SceneObject& kept = ctx.Object("Kept");
    engine::SceneObject& gone = ctx.Object("Gone");
    choice.charactersOnLevel = {engine::ObjectRef(&gone), engine::ObjectRef(&kept)};
    ctx.Scene().Destroy(gone);
    ctx.Frame();
    // The destroyed model keeps its place in the list, so 1 still means the second entry.
    choice.EnableCharacter(1);
    EXPECT_TRUE(kept.ActiveSelf());
    // Choosing the destroyed entry shows nothing but still hides the other model.
    choice.EnableCharacter(0);
    EXPECT_FALSE(kept.ActiveSelf());
}

} // namespace
