#include "Scripts/DamageNumbers.h"

#include "platform/preferences/Preferences.h"
#include "tests/support/GameTestContext.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// A camera looking straight down on the origin, a HUD with the numbers and
/// the label they copy, an enemy to hit.
struct NumbersFixture {
    GameTestContext ctx;
    engine::SceneObject& hud = ctx.Object("HUD");
    engine::SceneObject& label = ctx.Object("Number", &hud);
    game::DamageNumbers& numbers = hud.AddComponent<game::DamageNumbers>();
    engine::SceneObject& enemy = ctx.Object("Enemy");
    engine::Component& hit = enemy.AddComponent<engine::BoxCollider>();

    NumbersFixture()
    {
        engine::SceneObject& cam = ctx.Object("Camera", nullptr, glm::vec3(0.0f, 20.0f, 0.0f));
        cam.SetTag("MainCamera");
        cam.GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        // No Camera component, as in the real content: the default lens.
        hud.AddComponent<engine::Canvas>();
        label.AddComponent<engine::RectLayout>();
        label.AddComponent<engine::Text>();
        label.SetActive(false);
        numbers.label = label.GetComponent<engine::Text>();
        ctx.Ui().SetWindowSize(glm::vec2(540.0f, 960.0f));
        ctx.Frame();
    }
    engine::Preferences& Prefs() { return *ctx.Scene().Service<engine::Preferences>(); }
    /// The copies made so far (the label itself aside).
    std::vector<engine::SceneObject*> Copies()
    {
        std::vector<engine::SceneObject*> out;
        for (size_t i = 0; i < hud.ChildCount(); ++i) {
            if (engine::SceneObject* child = hud.Child(i); child != &label) {
                out.push_back(child);
            }
        }
        return out;
    }
};

TEST(DamageNumbers, OffByDefaultShowNothing)
{
    NumbersFixture f;
    ASSERT_FALSE(f.Prefs().DamageNumbers());
    game::ShowDamageNumber(f.hit, 10.0f);
    EXPECT_EQ(f.numbers.ShownCount(), 0);
    EXPECT_TRUE(f.Copies().empty());
}

TEST(DamageNumbers, RiseFadeAndGo)
{
    NumbersFixture f;
    f.Prefs().SetDamageNumbers(true);
    game::ShowDamageNumber(f.hit, 12.6f);
    ASSERT_EQ(f.numbers.ShownCount(), 1);
    ASSERT_EQ(f.Copies().size(), 1u);
    engine::SceneObject& copy = *f.Copies().front();
    const auto& text = *copy.GetComponent<engine::Text>();
    const auto& layout = *copy.GetComponent<engine::RectLayout>();
    EXPECT_EQ(text.GetText(), "13");
    EXPECT_TRUE(copy.ActiveSelf());
    EXPECT_FALSE(f.label.ActiveSelf()) << "the label copied stays hidden";
    // Over the enemy, which is at the middle of the screen (canvas units).
    EXPECT_NEAR(layout.anchoredPosition.x, 540.0f, 1.0f);
    const float startY = layout.anchoredPosition.y;

    f.ctx.Seconds(0.35f);
    EXPECT_LT(text.GetColour().a, 1.0f);
    EXPECT_GT(text.GetColour().a, 0.0f);
    EXPECT_LT(layout.anchoredPosition.y, startY - 10.0f) << "it rises on screen";

    f.ctx.Seconds(0.5f);
    EXPECT_EQ(f.numbers.ShownCount(), 0);
    EXPECT_FALSE(copy.ActiveSelf());
    // The copy is used again for the next hit.
    game::ShowDamageNumber(f.hit, 0.2f);
    EXPECT_EQ(text.GetText(), "1") << "a scratch still shows";
    EXPECT_EQ(f.Copies().size(), 1u);
}

TEST(DamageNumbers, AFullPoolGivesTheOldestPlaceAndHidingTheHudClearsThem)
{
    NumbersFixture f;
    f.Prefs().SetDamageNumbers(true);
    f.numbers.maxShown = 3;
    for (int i = 1; i <= 5; ++i) {
        game::ShowDamageNumber(f.hit, static_cast<float>(i));
        f.ctx.Frame();
    }
    EXPECT_EQ(f.numbers.ShownCount(), 3);
    EXPECT_EQ(f.Copies().size(), 3u);
    std::vector<std::string> shown;
    for (engine::SceneObject* copy : f.Copies()) {
        shown.push_back(copy->GetComponent<engine::Text>()->GetText());
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "4", "5"}));

    f.hud.SetActive(false);
    EXPECT_EQ(f.numbers.ShownCount(), 0);
    for (engine::SceneObject* copy : f.Copies()) {
        EXPECT_FALSE(copy->ActiveSelf());
    }
    // While the HUD is hidden (no battle) a hit shows nothing.
    game::ShowDamageNumber(f.hit, 4.0f);
    EXPECT_EQ(f.numbers.ShownCount(), 0);
}

} // namespace
