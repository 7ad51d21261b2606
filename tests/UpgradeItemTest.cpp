/*
 * Builds a small battle scene by hand and plays the upgrade scripts in it, reading their effects
 * off the gun, the shield, the health bar and the pips. The panel tests clone the hidden template
 * through GameSettings and click the clone's button, whose bindings run the upgrade, fill a pip
 * and close the panel. The bullet, shield and health tests skip the panel and call their upgrade
 * component directly on a bare object. SetUp wires an object's fields before activating it, then
 * runs two frames, so a test starts with scripts that have already run.
 */
#include "support/ProgressFixtures.h"

#include "Scripts/AdrenalineBoostUpgrade.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HealthController.h"
#include "Scripts/JoystickSwitcher.h"
#include "Scripts/Keys.h"
#include "Scripts/Shooting.h"
#include "Scripts/UpgradeScreen/BooletProofUpgrade.h"
#include "Scripts/UpgradeScreen/UpgradeBullet.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"

#include "platform/effects/Effects.h"
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <string>

using namespace progresstest;
namespace keys = game::keys;

namespace {

// Absolute slack for results of float arithmetic, such as summed damage and bar fills; values that
// should arrive unchanged are compared exactly.
constexpr float kTol = 1e-5f;

/// The battle's user interface with the hidden panel template: one item (the
/// bullet item) with its five pips, its button bound the way the scene binds
/// it (the upgrade, the pips, hiding the panel), and a JoystickSwitcher that
/// resumes the battle when the panel closes. A gun and a health controller
/// with its shield stand ready.
class UpgradePanelTest : public ::testing::Test {
protected:
    GameTestContext ctx;
    engine::SceneObject* hud = nullptr;
    engine::SceneObject* panelTemplate = nullptr;
    engine::SceneObject* joystick = nullptr;
    engine::SceneObject* shield = nullptr;
    engine::Image* healthBar = nullptr;
    game::GameSettings* settings = nullptr;
    game::Shooting* gun = nullptr;
    game::HealthController* health = nullptr;

    void SetUp() override
    {
        ctx.store.SetInt(keys::FIRST_GAME, 1);
        // With the parent 5 units off the origin, mixing up local and world positions would move
        // the clone's x away from 7.
        hud = &ctx.Object("HUD", nullptr, glm::vec3(5.0f, 0.0f, 0.0f));
        hud->AddComponent<engine::Canvas>();
        joystick = &ctx.Object("Joystick", hud);

        panelTemplate = &Pending(ctx, "UpgradePanel", hud, glm::vec3(7.0f, 2.0f, 0.0f));
        // Differs from 1 so that a clone which merely kept the template's scale would fail the
        // check for scale 1.
        panelTemplate->GetTransform().SetLocalScale(glm::vec3(0.5f));
        auto& layout = panelTemplate->AddComponent<engine::RectLayout>();
        layout.anchoredPosition = glm::vec3(12.0f, -40.0f, 0.0f);
        layout.size = glm::vec3(900.0f, 600.0f, 0.0f);
        panelTemplate->AddComponent<game::JoystickSwitcher>().joystick = joystick;

        engine::SceneObject& item = ctx.Object("BulletItem", panelTemplate);
        engine::SceneObject& pips = ctx.Object("Pips", &item);
        for (int i = 0; i < 5; ++i) {
            engine::SceneObject& pip = ctx.Object("Pip" + std::to_string(i), &pips);
            // Marks start hidden, since an active mark is what counts as a filled pip. Mark()
            // finds this one as child 0, so it has to stay the pip's first child.
            ctx.Object("Mark", &pip).SetActive(false);
        }
        item.AddComponent<game::UpgradeItem>().levels = engine::TransformRef(&pips);
        item.AddComponent<game::UpgradeBullet>();
        auto& button = item.AddComponent<engine::Button>();
        button.AddBinding(&item, "UpgradeBullet.Upgrade");
        button.AddBinding(&item, "UpgradeItem.Upgrade");
        button.AddBinding(panelTemplate, "SetActive", "false");

        settings = &ctx.Object("Settings").AddComponent<game::GameSettings>();
        settings->upgradePanel = panelTemplate;

        engine::SceneObject& player = Player(ctx);
        engine::SceneObject& gunObject = Pending(ctx, "Gun", &player);
        gun = &gunObject.AddComponent<game::Shooting>();
        gun->damage = 1.0f;
        // Activated only after damage is set, because the gun records its damage as startDamage
        // when it first runs and the bullet item builds on that figure.
        gunObject.SetActive(true);

        shield = &Pending(ctx, "Shield", &player);
        ctx.Object("Bubble", shield).AddComponent<engine::ShapeRenderer>().colour = glm::vec4(0.2f, 0.6f, 1.0f, 0.8f);
        engine::SceneObject& keeper = Pending(ctx, "Health");
        // Half full, so that both a hit and a health pick show as a change of the fill.
        healthBar = &Meter(ctx, "HealthBar", 0.5f, hud);
        health = &keeper.AddComponent<game::HealthController>();
        health->health = healthBar;
        health->shield = shield;
        keeper.SetActive(true);
        // Lets the newly activated scripts run before a test reads what they set up, such as the
        // gun's startDamage.
        ctx.Frames(2);
    }

    // Works on the template and on its clones alike, as it searches by name below the given panel.
    // The result is dereferenced unchecked, so the panel must contain a BulletItem.
    engine::SceneObject& Item(engine::SceneObject& panel) { return *panel.FindChild("BulletItem"); }
    engine::SceneObject& Mark(engine::SceneObject& panel, int pip)
    {
        return *Item(panel).FindChild("Pips")->Child(static_cast<size_t>(pip))->Child(0);
    }
    // Counts the marks' own active flags, not their visibility in the scene, so the answer is
    // right even while the panel is hidden, as it is after each successful pick.
    int MarksShown(engine::SceneObject& panel)
    {
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            shown += Mark(panel, i).ActiveSelf() ? 1 : 0;
        }
        return shown;
    }

    /// A level-up shows the panel and pauses; the player clicks the item.
    bool LevelUpAndPick(engine::SceneObject& panel)
    {
        panel.SetActive(true);
        // Nothing in this helper undoes the pause: the time scale returns to 1 only if the click
        // closes the panel.
        ctx.Scene().SetTimeScale(0.0f);
        ctx.Frame();
        // False when the button refuses the click, as it does after five picks; the panel then
        // stays open and the time scale stays 0.
        return Item(panel).GetComponent<engine::Button>()->Click();
    }
};

TEST_F(UpgradePanelTest, EachBattleGetsAFreshHiddenPanelWhereTheTemplateStands)
{
    settings->CreateNewUpgradePanel();
    engine::SceneObject* panel = settings->newUpgradePanel.Get();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel, panelTemplate);
    EXPECT_EQ(panel->Parent(), hud);
    EXPECT_FALSE(panel->ActiveSelf());
    const glm::vec3 at = panel->GetTransform().Position();
    EXPECT_NEAR(at.x, 7.0f, kTol);
    EXPECT_NEAR(at.y, 2.0f, kTol);
    EXPECT_EQ(panel->GetTransform().LocalScale(), glm::vec3(1.0f));
    EXPECT_EQ(panel->GetTransform().Rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const auto* layout = panel->GetComponent<engine::RectLayout>();
    ASSERT_NE(layout, nullptr);
    // The layout is carried over as it is, unlike the scale, which is reset.
    EXPECT_EQ(layout->anchoredPosition, glm::vec3(12.0f, -40.0f, 0.0f));
    EXPECT_EQ(layout->size, glm::vec3(900.0f, 600.0f, 0.0f));

    // Five picks in this battle...
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(LevelUpAndPick(*panel)) << "pick " << i + 1;
    }
    EXPECT_EQ(MarksShown(*panel), 5);

    // ...and the next battle starts over on a new clone.
    ctx.Scene().Destroy(*panel);
    ctx.Frame();
    settings->CreateNewUpgradePanel();
    // The old panel pointer must not be used after Destroy, so the new clone is fetched through
    // the settings again.
    engine::SceneObject* next = settings->newUpgradePanel.Get();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(MarksShown(*next), 0);
    EXPECT_EQ(Item(*next).GetComponent<game::UpgradeItem>()->counter, 0);
    EXPECT_EQ(Item(*next).GetComponent<game::UpgradeBullet>()->upgradeLevel, 0);
    EXPECT_TRUE(Item(*next).GetComponent<engine::Button>()->IsInteractable());
    // Had the clone's pips reference or button bindings still pointed into the template, the five
    // picks would have lit marks here.
    EXPECT_EQ(MarksShown(*panelTemplate), 0) << "the template itself is never touched";
}

TEST_F(UpgradePanelTest, APickFillsOnePipClosesThePanelAndResumesTheBattle)
{
    settings->CreateNewUpgradePanel();
    engine::SceneObject& panel = *settings->newUpgradePanel.Get();
    // Opened by hand first, so that the joystick can be checked while the panel is up; the helper
    // then finds it already active.
    panel.SetActive(true);
    EXPECT_FALSE(joystick->ActiveSelf()) << "the open panel hides the joystick";
    ASSERT_TRUE(LevelUpAndPick(panel));
    EXPECT_FALSE(panel.ActiveSelf());
    // The helper set 0 just before the click, so the 1 can only come from the panel closing.
    EXPECT_EQ(ctx.Scene().TimeScale(), 1.0f);
    EXPECT_TRUE(joystick->ActiveSelf());
    EXPECT_TRUE(Mark(panel, 0).ActiveSelf());
    EXPECT_FALSE(Mark(panel, 1).ActiveSelf());
}

TEST_F(UpgradePanelTest, TheFifthPickGreysTheItemOutAndLaterLevelUpsStillShowIt)
{
    settings->CreateNewUpgradePanel();
    engine::SceneObject& panel = *settings->newUpgradePanel.Get();
    auto& pips = *Item(panel).GetComponent<game::UpgradeItem>();
    auto& button = *Item(panel).GetComponent<engine::Button>();
    for (int i = 0; i < 5; ++i) {
        // Checked before each pick: the fifth must still find a live button, and only that pick
        // turns it off.
        EXPECT_TRUE(button.IsInteractable());
        ASSERT_TRUE(LevelUpAndPick(panel));
        EXPECT_EQ(MarksShown(panel), i + 1);
    }
    EXPECT_FALSE(button.IsInteractable());
    EXPECT_FALSE(LevelUpAndPick(panel)) << "a sixth click cannot happen";
    // Greyed out is not hidden: a finished item keeps its place on the open panel.
    EXPECT_TRUE(Item(panel).ActiveInScene());
    EXPECT_EQ(ctx.Scene().TimeScale(), 0.0f) << "nothing chosen, the panel stays up";

    pips.Upgrade(); // called directly at five: nothing
    EXPECT_EQ(pips.counter, 5);
    EXPECT_EQ(MarksShown(panel), 5);
}

TEST_F(UpgradePanelTest, BulletPicksAddHalfTheStartingDamageEachTime)
{
    struct Case {
        float start;
        float after[5];
    };
    // Each pick adds half of the starting damage, not half of the current one. From 0.4 the step
    // is 0.2, giving 0.6, 0.8 and so on to 1.4; compounding from 1.0 would give 2.25 at the second
    // pick instead of 2.0.
    const Case cases[] = {{1.0f, {1.5f, 2.0f, 2.5f, 3.0f, 3.5f}}, {0.4f, {0.6f, 0.8f, 1.0f, 1.2f, 1.4f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new item for each case, because the component keeps its pick count and the starting
        // damage it took at its first pick. The gun is shared, so both its figures are set again
        // below.
        engine::SceneObject& item = ctx.Object("Item");
        auto& bullets = item.AddComponent<game::UpgradeBullet>();
        gun->damage = c.start;
        gun->startDamage = c.start;
        for (int pick = 0; pick < 5; ++pick) {
            bullets.Upgrade();
            EXPECT_NEAR(gun->damage, c.after[pick], kTol) << "pick " << pick + 1;
        }
        EXPECT_EQ(bullets.upgradeLevel, 5);
        // The component's own damage field holds the starting figure and does not grow with the
        // picks.
        EXPECT_FLOAT_EQ(bullets.damage, c.start);
        ctx.Scene().Destroy(item);
    }
}

TEST_F(UpgradePanelTest, TheGunsStartingDamageIsTakenAtTheFirstPickOnly)
{
    EXPECT_FLOAT_EQ(gun->startDamage, 1.0f) << "the gun records its damage when it first runs";
    auto& bullets = ctx.Object("Item").AddComponent<game::UpgradeBullet>();
    bullets.Upgrade();
    // Must have no effect: the second pick still adds 0.5, so 1 + 0.5 + 0.5 = 2. Reading the value
    // again would add 5 and give 6.5.
    gun->startDamage = 10.0f;
    bullets.Upgrade();
    EXPECT_NEAR(gun->damage, 2.0f, kTol);
}

TEST_F(UpgradePanelTest, ShieldPicksAbsorbAsManyHitsAsThisBattlesPicks)
{
    auto& armour = ctx.Object("ArmourItem").AddComponent<game::BooletProofUpgrade>();
    armour.shield = shield;

    armour.UpgradeArmor();
    EXPECT_TRUE(shield->ActiveInScene());
    EXPECT_TRUE(health->isShield);
    // The shield level is the number of hits it can still take, here one for one pick.
    EXPECT_EQ(health->shieldLevel, 1);
    health->GetDamage(0.05f);
    EXPECT_FALSE(shield->ActiveSelf()) << "one hit breaks a first-pick shield";
    EXPECT_FALSE(health->isShield);
    EXPECT_FLOAT_EQ(healthBar->FillAmount(), 0.5f);

    armour.UpgradeArmor();
    EXPECT_TRUE(shield->ActiveInScene());
    // The pick count outlives the broken shield: the second pick gives 2 hits, although the first
    // shield was used up.
    EXPECT_EQ(health->shieldLevel, 2);
    health->GetDamage(0.05f);
    health->GetDamage(0.05f);
    EXPECT_FALSE(health->isShield);
    EXPECT_FLOAT_EQ(healthBar->FillAmount(), 0.5f) << "both hits were absorbed";
    health->GetDamage(0.05f);
    // The third hit finds no shield and reaches the bar: 0.5 - 0.05 = 0.45.
    EXPECT_NEAR(healthBar->FillAmount(), 0.45f, kTol);

    // Picked again with the shield still up: set to the pick count, not raised by one.
    armour.UpgradeArmor();
    // Lowered by hand, as if hits had worn the shield down. The fourth pick must bring it to 4,
    // where adding one would give 2.
    health->shieldLevel = 1;
    armour.UpgradeArmor();
    EXPECT_EQ(health->shieldLevel, 4);
}

TEST_F(UpgradePanelTest, TheHealthItemRaisesTheLiveControllersBar)
{
    auto& boost = ctx.Object("HealthItem").AddComponent<game::AdrenalineBoostUpgrade>();
    boost.UpgradeHealth();
    // The steps are not equal: the first pick adds 0.15 and the second 0.2. The third would need
    // only 0.15 to fill the bar, and the fill ends at exactly 1.
    EXPECT_NEAR(healthBar->FillAmount(), 0.65f, kTol);
    boost.UpgradeHealth();
    EXPECT_NEAR(healthBar->FillAmount(), 0.85f, kTol);
    boost.UpgradeHealth();
    EXPECT_FLOAT_EQ(healthBar->FillAmount(), 1.0f);
}

TEST_F(UpgradePanelTest, ACorpseStandsWhereTheEnemyDiedUnrotatedAndOutsideTheLevel)
{
    engine::SceneObject& level = ctx.Object("Level");
    settings->tempLevel = &level;
    engine::SceneObject& body = Pending(ctx, "Corpse");
    settings->body = &body;
    engine::SceneObject& enemy = ctx.Object("Enemy", &level, glm::vec3(4.0f, 0.5f, -6.0f));
    // Turned away from identity, so that a corpse copying the enemy's rotation would be noticed.
    enemy.GetTransform().SetRotation(engine::YawRotation(120.0f));

    settings->CreateBody(enemy.GetTransform());
    const auto corpses = RootsNamed(ctx.Scene(), "Corpse");
    ASSERT_EQ(corpses.size(), 1u);
    EXPECT_EQ(corpses.front()->GetTransform().Position(), glm::vec3(4.0f, 0.5f, -6.0f));
    EXPECT_EQ(corpses.front()->GetTransform().Rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // A root object, although the enemy it replaces is a child of tempLevel.
    EXPECT_EQ(corpses.front()->Parent(), nullptr);
}

} // namespace
