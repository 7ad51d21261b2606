/*
 * Feeds small scene texts in JSON to the content checks and looks at the problems they report. A
 * sound scene must give an empty list, and a broken one a message holding a known phrase, so
 * rewording a message in the rules means changing it here too. The snippets are joined as strings:
 * Problems takes the scene's objects separated by commas, without enclosing brackets, which lets a
 * test put a store and a button side by side.
 */
#include "support/RulesFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The game's content rules over small scene texts, loaded without events.
struct MetaRulesFixture : ::testing::Test, rulestest::RulesLoader {

    std::vector<std::string> Problems(const std::string& objects) { return ObjectProblems(objects); }

    // Matches part of a message anywhere in the list, so a test can look for one problem while
    // others are reported beside it. An empty list gives false.
    static bool Mentions(const std::vector<std::string>& problems, const std::string& words)
    {
        for (const std::string& p : problems) {
            if (p.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// The snippets below refer to this object by the path "/Store", so its name and those paths must
// change together.
const std::string kStore = R"({"name": "Store", "components": [{"type": "Purchaser"}]})";

// The extra text lands after the PurchaseButton component but still inside the components array,
// so it must begin with a comma and hold whole components.
std::string PurchaseButton(const std::string& id, const std::string& extra = "")
{
    return R"({"name": "Buy", "components": [{"type": "PurchaseButton", "productId": ")" + id +
           R"(", "receiver": "/Store"})" + extra + "]}";
}

TEST_F(MetaRulesFixture, PurchaseButtonsSellOneOfTheTenProducts)
{
    struct Case {
        std::string id;
        bool sound;
    };
    // Ids are compared with their case: health passes and Health does not. An empty id is reported
    // like an unknown product, not passed over as unset.
    const Case cases[] = {
        {"com.tallowmere.brackenvale.100g", true},
        {"com.tallowmere.brackenvale.health", true},
        {"com.tallowmere.brackenvale.Health", false},
        {"com.tallowmere.brackenvale.500g", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = Problems(kStore + "," + PurchaseButton(c.id));
        EXPECT_EQ(problems.empty(), c.sound) << c.id << (problems.empty() ? "" : ": " + problems[0]);
        if (!c.sound) {
            EXPECT_TRUE(Mentions(problems, "is not one of the ten products")) << c.id;
        }
    }
}

TEST_F(MetaRulesFixture, APurchaseButtonReportsToThePurchaserOnce)
{
    const std::string id = "com.tallowmere.brackenvale.50e";
    std::vector<std::string> noReceiver = Problems(R"({"name": "Buy", "components": [{"type": "PurchaseButton", "productId": ")" + id + R"("}]})");
    EXPECT_TRUE(Mentions(noReceiver, "point it at the object of the Purchaser"));

    // The added Button targets its own object and calls Buy there, beside the PurchaseButton that
    // already sells the product.
    std::vector<std::string> twice = Problems(
        kStore + "," + PurchaseButton(id, R"(, {"type": "Button", "targets": ["."], "operations": ["PurchaseButton.Buy"]})"));
    EXPECT_TRUE(Mentions(twice, "it would buy twice")) << (twice.empty() ? "" : twice[0]);

    // A Button on the same object is accepted when it runs something other than the purchase, here
    // SetActive on the store.
    std::vector<std::string> sound = Problems(
        kStore + "," + PurchaseButton(id, R"(, {"type": "Button", "targets": ["/Store"], "operations": ["SetActive"], "arguments": ["true"]})"));
    EXPECT_EQ(sound, std::vector<std::string>{});
}

TEST_F(MetaRulesFixture, AnAdvertButtonChoosesTheRewardBeforeLoading)
{
    const std::string ads = R"({"name": "Ads", "components": [{"type": "AdsManager"}]})";
    // Two targets are fixed in the text, so the operations passed in must also be two, in the
    // order they are to run.
    auto button = [&](const std::string& operations) {
        return ads + R"(, {"name": "Watch", "components": [{"type": "Button", "targets": ["/Ads", "/Ads"], "operations": [)" + operations + "]}]}";
    };
    EXPECT_EQ(Problems(button(R"("AdsManager.AddCoins", "AdsManager.LoadRewardedAd")")), std::vector<std::string>{});
    // Operation names without the component's type in front must be understood as well.
    EXPECT_EQ(Problems(button(R"("GetLife", "LoadRewardedAd")")), std::vector<std::string>{});
    EXPECT_TRUE(Mentions(Problems(button(R"("AdsManager.LoadRewardedAd", "AdsManager.AddCoins")")), "before the reward kind is chosen"));
    // Showing an advert is no choice of reward, so having some operation ahead of the load is not
    // enough.
    EXPECT_TRUE(Mentions(Problems(button(R"("AdsManager.ShowRewardedAd", "AdsManager.LoadRewardedAd")")), "before the reward kind is chosen"));
    // The order is right here, but this reward needs a wheel and the AdsManager in the snippet
    // sets none, so a different problem is expected.
    EXPECT_TRUE(Mentions(Problems(button(R"("AdsManager.GetExtrasSpin", "AdsManager.LoadRewardedAd")")), "set it to the reward wheel"));
}

TEST_F(MetaRulesFixture, TheSpinProductNeedsAWheel)
{
    // The same store passes with another product above, so the missing wheel matters only once the
    // spin is on sale.
    std::vector<std::string> problems = Problems(kStore + "," + PurchaseButton("com.tallowmere.brackenvale.spin"));
    EXPECT_TRUE(Mentions(problems, "has no _spinwheel")) << (problems.empty() ? "" : problems[0]);
}

TEST_F(MetaRulesFixture, TheMissionsManagerIsCreatedAtLaunchWithItsButtons)
{
    // Seven child buttons, B0 to B6, are made whatever the arguments; daily sets only how many of
    // them dailyBtns lists. With 3 it lists B0 to B2 and leaves B3 out. B4 to B6 belong to
    // unrealBtns, so a daily above 4 would put a button in both lists.
    auto missions = [](const std::string& active, int daily) {
        std::string buttons;
        std::string children;
        for (int i = 0; i < 7; ++i) {
            children += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) + R"(", "components": [{"type": "Button"}]})";
        }
        for (int i = 0; i < daily; ++i) {
            buttons += std::string(i ? "," : "") + "\"./B" + std::to_string(i) + "\"";
        }
        return R"({"name": "Missions", "active": )" + active + R"(, "components": [{"type": "DailyMissionsManager",
            "dailyText": "./Daily", "dailyUnrealText": "./Unreal", "dailyBtns": [)" + buttons +
               R"(], "unrealBtns": ["./B4", "./B5", "./B6"]}], "children": [)" + children +
               R"(, {"name": "Daily", "components": [{"type": "Text"}]}, {"name": "Unreal", "components": [{"type": "Text"}]}]})";
    };
    EXPECT_EQ(Problems(missions("true", 4)), std::vector<std::string>{});
    EXPECT_TRUE(Mentions(Problems(missions("false", 4)), "the daily reset runs when the manager is created"));
    EXPECT_TRUE(Mentions(Problems(missions("true", 3)), "list the 4 claim buttons"));
}

TEST_F(MetaRulesFixture, TheUpgradeScreenAndTheCharacterChoiceAreComplete)
{
    EXPECT_TRUE(Mentions(Problems(R"({"name": "Upgrade", "components": [{"type": "CharacterUpgrade"}]})"), "CharacterUpgrade: set goldText"));
    // One object repeated keeps the scene short. The level list has its four entries, while the
    // main screen list has three and draws the complaint.
    EXPECT_TRUE(Mentions(Problems(R"({"name": "A"}, {"name": "Choice", "components": [{"type": "ChoosingCharacter",
        "charactersOnLevel": ["/A", "/A", "/A", "/A"], "charactersOnMainScreen": ["/A", "/A", "/A"]}]})"),
                         "ChoosingCharacter.charactersOnMainScreen: list the four"));
}

} // namespace
