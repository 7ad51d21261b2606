/*
 * Exercises the purchase flow from request to completion against a test store living in a scene. A
 * purchase takes the next scripted outcome or, with none scripted, waits for the buyer to confirm
 * or cancel; a bought product is then reported during a later frame, never inside the call. The
 * fixture records completions passed to a callback, while the button tests follow the same path to
 * listeners on the receiving object. Outcomes must be scripted before the purchase they are meant
 * for.
 */
#include "platform/Engine.h"
#include "platform/log/Log.h"
#include "platform/purchases/Purchases.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
const char* const kCoins = "com.example.brackenvale.coins100";
const char* const kLife = "com.example.brackenvale.life";

/// Grants nothing; remembers what it was told about.
class Granter : public Component, public PurchaseListener {
public:
    std::vector<std::string> completed;
    void OnPurchaseCompleted(const Product& product) override { completed.push_back(product.id); }
};

struct PurchasesFixture : ::testing::Test {
    Registry registry;
    // Declared after the registry, so it is destroyed before the registry it was built from.
    std::unique_ptr<Scene> scene;
    TestStore* store = nullptr;
    std::vector<std::string> completed;
    // True only while Frame runs, which lets the completion callback tell whether it was called
    // from inside a frame.
    bool inFrame = false;
    // Turns false for good as soon as one completion arrives outside a frame.
    bool allInFrame = true;

    PurchasesFixture()
    {
        RegisterPresentationTypes(registry);
        registry.Add<Granter>("Granter");
        scene = std::make_unique<Scene>(registry);
        AddPresentationServices(*scene);
        store = &TestStore::Install(*scene, {Product{kCoins, "100 coins", "free"}, Product{kLife, "Extra life", "free"}});
    }
    void Buy(const char* id)
    {
        // The callback captures the fixture and stores identifier and title together, as in
        // "com.example.brackenvale.coins100|100 coins", so a test can see that the catalogue's
        // product came through whole.
        scene->Service<PurchaseService>()->Purchase(id, [this](const Product& p) {
            allInFrame = allInFrame && inFrame;
            completed.push_back(p.id + "|" + p.title);
        });
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            inFrame = true;
            scene->Frame(kFrame);
            inFrame = false;
        }
    }
};

// One way a purchase can end. `confirm` has no effect unless the scripted outcome is Ask.
struct OutcomeCase {
    const char* name;
    PurchaseOutcome scripted;
    /// What the buyer does at the confirmation (Ask only): confirm or cancel.
    bool confirm;
    // Expected number of completions, compared with both the callback's record and the store's own
    // count.
    size_t completions;
};

class PurchaseOutcomeTable : public PurchasesFixture, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PurchaseOutcomeTable, OnlyABoughtProductCallsTheCompletionOnce)
{
    const OutcomeCase& c = GetParam();
    store->ScriptNext(c.scripted);
    Buy(kCoins);
    // Ask is the one outcome that leaves the purchase waiting, with the overlay up until Confirm
    // or Cancel answers it.
    if (c.scripted == PurchaseOutcome::Ask) {
        ASSERT_TRUE(store->Overlay().visible);
        EXPECT_EQ(store->Overlay().product.id, kCoins);
        // Both calls return true when a purchase was waiting for an answer; the last check of this
        // test relies on false meaning that none was.
        EXPECT_TRUE(c.confirm ? store->Confirm() : store->Cancel());
        EXPECT_FALSE(store->Overlay().visible);
    } else {
        EXPECT_FALSE(store->Overlay().visible);
    }
    EXPECT_TRUE(completed.empty()); // never inside the call
    // Completion needs one frame; the extra ones would expose a product reported twice.
    Frames(3);
    ASSERT_EQ(completed.size(), c.completions);
    if (c.completions > 0) {
        EXPECT_EQ(completed[0], std::string(kCoins) + "|100 coins");
    }
    EXPECT_EQ(store->CompletedCount(), static_cast<int>(c.completions));
    // Says something only for rows with a completion, since the flag starts out true and nothing
    // else changes it.
    EXPECT_TRUE(allInFrame);
    EXPECT_FALSE(store->Confirm()); // nothing waits any more
}

// The name generator turns each row's name into the test's suffix, such as "/ConfirmedByBuyer".
// GoogleTest needs these to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Purchases, PurchaseOutcomeTable,
    ::testing::Values(OutcomeCase{"Bought", PurchaseOutcome::Bought, false, 1},
                      OutcomeCase{"Cancelled", PurchaseOutcome::Cancelled, false, 0},
                      OutcomeCase{"Failed", PurchaseOutcome::Failed, false, 0},
                      OutcomeCase{"ConfirmedByBuyer", PurchaseOutcome::Ask, true, 1},
                      OutcomeCase{"CancelledByBuyer", PurchaseOutcome::Ask, false, 0}),
    [](const ::testing::TestParamInfo<OutcomeCase>& p) { return std::string(p.param.name); });

TEST_F(PurchasesFixture, EveryCompletedPurchaseCompletesAgain)
{
    // Scripted outcomes queue up and each purchase uses one, so both purchases below complete
    // without asking.
    store->ScriptNext(PurchaseOutcome::Bought);
    store->ScriptNext(PurchaseOutcome::Bought);
    Buy(kCoins);
    Frames(1);
    Buy(kCoins);
    Frames(1);
    EXPECT_EQ(completed.size(), 2u);
}

TEST_F(PurchasesFixture, UnknownProductOrSecondPurchaseDuringConfirmationFails)
{
    log::ScopedLogCapture capture;
    Buy("com.example.brackenvale.COINS100"); // identifiers are exact
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "is not in the catalogue"));
    EXPECT_FALSE(store->Overlay().visible);

    // Nothing is scripted, so this purchase waits for the buyer and the next one runs into it.
    Buy(kCoins);
    Buy(kLife);
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "another purchase is waiting"));
    EXPECT_EQ(store->Overlay().product.id, kCoins);
    store->Confirm();
    Frames(1);
    // The refused purchase is dropped, not queued: confirming completes the coins alone.
    EXPECT_EQ(completed, std::vector<std::string>{std::string(kCoins) + "|100 coins"});
}

TEST_F(PurchasesFixture, PurchaseButtonClickReachesTheReceiversListeners)
{
    SceneObject& manager = scene->CreateObject("Purchaser");
    Granter& granter = manager.AddComponent<Granter>();
    SceneObject& canvas = scene->CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    SceneObject& buttonObject = scene->CreateObject("BuyLife", &canvas);
    buttonObject.AddComponent<RectLayout>().SetSize({300.0f, 120.0f});
    PurchaseButton& button = buttonObject.AddComponent<PurchaseButton>();
    button.productId = kLife;
    button.receiver = manager.Ref();

    store->ScriptNext(PurchaseOutcome::Bought);
    // Click returns the object it hit, so a point that misses the button stops the test here
    // instead of failing later for an unclear reason.
    ASSERT_EQ(scene->Service<UiService>()->Click({540.0f, 960.0f}), &buttonObject);
    EXPECT_TRUE(granter.completed.empty());
    scene->Frame(kFrame);
    EXPECT_EQ(granter.completed, std::vector<std::string>{kLife});

    // The receiver is gone by the time the purchase completes: nothing to tell.
    store->ScriptNext(PurchaseOutcome::Bought);
    button.Buy();
    // The purchase is already under way but not yet delivered. From here on `granter` must not be
    // used, which is why the check below reads the store's count: one purchase from the click and
    // one from Buy.
    scene->Destroy(manager);
    scene->Frame(kFrame);
    scene->Frame(kFrame);
    EXPECT_EQ(store->CompletedCount(), 2);
}

TEST_F(PurchasesFixture, CatalogueTakesTheProductsOfEveryButtonInTheScene)
{
    Scene other(registry);
    TestStore& empty = TestStore::Install(other);
    SceneObject& hiddenScreen = other.CreateObject("GameOver");
    // Buttons on a hidden screen have to be found too, or their products could not be bought once
    // the screen opens.
    hiddenScreen.SetActive(false);
    other.CreateObject("Buy", &hiddenScreen).AddComponent<PurchaseButton>().productId = kLife;
    other.CreateObject("Buy2").AddComponent<PurchaseButton>().productId = kCoins;
    // Repeats a product on purpose: three buttons must give two catalogue entries.
    other.CreateObject("Buy3").AddComponent<PurchaseButton>().productId = kCoins;

    empty.AddProductsOf(other);
    ASSERT_EQ(empty.Catalogue().size(), 2u);
    EXPECT_NE(empty.FindProduct(kLife), nullptr);
    EXPECT_NE(empty.FindProduct(kCoins), nullptr);
    EXPECT_EQ(empty.FindProduct("com.example.other"), nullptr);

    // A button added later is found when its product is bought.
    PurchaseButton& late = other.CreateObject("Buy4").AddComponent<PurchaseButton>();
    late.productId = "com.example.brackenvale.spin";
    late.receiver = other.CreateObject("Receiver").Ref();
    Granter& granter = late.receiver->AddComponent<Granter>();
    empty.ScriptNext(PurchaseOutcome::Bought);
    // AddProductsOf is not called again, so the purchase itself has to bring the new product into
    // the catalogue.
    late.Buy();
    other.Frame(kFrame);
    EXPECT_EQ(granter.completed, std::vector<std::string>{"com.example.brackenvale.spin"});
}

TEST(PurchaseOutcome, ParsesAutomationWords)
{
    EXPECT_EQ(ParsePurchaseOutcome("bought"), PurchaseOutcome::Bought);
    EXPECT_EQ(ParsePurchaseOutcome("cancelled"), PurchaseOutcome::Cancelled);
    EXPECT_EQ(ParsePurchaseOutcome("failed"), PurchaseOutcome::Failed);
    EXPECT_EQ(ParsePurchaseOutcome("ask"), PurchaseOutcome::Ask);
    // An unknown word gives no value, so a caller can tell a typing error from a real outcome.
    EXPECT_EQ(ParsePurchaseOutcome("paid"), std::nullopt);
}

} // namespace
