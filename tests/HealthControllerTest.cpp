/*
 * Checks how a hit travels through the health controller. An active shield takes it first;
 * otherwise an empty bar means game over at once, a running grace time discards the hit, and what
 * remains lowers the bar, plays the hurt sound, shows the blood flash and starts two seconds of
 * grace. The later tests cover the upgrades, the reset and the extra life, which work on the same
 * bar and fields. Because the grace time starts at 0 and must be below zero for a hit to count, a
 * frame has to pass before the first one.
 */
#include "support/BattleFixtures.h"

#include <gtest/gtest.h>

namespace {

using battletest::HealthHud;

/// A health bar with the end screens and the sound cues, one frame in so that
/// the grace time has counted below zero.
struct HealthScene {
    GameTestContext ctx;
    game::AudioController* audio = nullptr;
    battletest::EndScreens ends;
    HealthHud hud;

    // The argument is the bar's fill at the start, from 0 for empty to 1 for full.
    explicit HealthScene(float bar = 1.0f)
    {
        audio = &battletest::Audio(ctx);
        ends = battletest::Ends(ctx);
        hud = battletest::Health(ctx, bar);
        // Without this frame the first ordinary hit of each test would be discarded.
        ctx.Frame();
    }
    game::HealthController& Controller() { return *hud.controller; }
    size_t HurtSounds() { return ctx.Audio().PlayCount("getDamage"); }
};

// The scene is built without sounds and end screens, since the timing does not depend on them.
// Waiting 1.9 seconds is just short of the two-second grace, and 0.2 more passes it.
TEST(HealthController, AcceptsAHitOnlyAfterTheGraceTime)
{
    GameTestContext ctx;
    HealthHud h = battletest::Health(ctx, 1.0f);
    // Before the first frame the grace time is still 0: no hit counts yet.
    h.controller->GetDamage(0.1f);
    EXPECT_FLOAT_EQ(h.bar->FillAmount(), 1.0f);

    ctx.Frame();
    h.controller->GetDamage(0.1f);
    EXPECT_FLOAT_EQ(h.bar->FillAmount(), 0.9f);
    EXPECT_FLOAT_EQ(h.controller->coolDown, 2.0f);

    // Two hits within two seconds: only the first reaches the bar.
    ctx.Seconds(1.9f);
    h.controller->GetDamage(0.1f);
    EXPECT_FLOAT_EQ(h.bar->FillAmount(), 0.9f);
    ctx.Seconds(0.2f);
    h.controller->GetDamage(0.1f);
    EXPECT_FLOAT_EQ(h.bar->FillAmount(), 0.8f);

    // The grace time stands still while the game is paused.
    ctx.Scene().SetTimeScale(0.0f);
    ctx.Seconds(5.0f);
    h.controller->GetDamage(0.1f);
    EXPECT_FLOAT_EQ(h.bar->FillAmount(), 0.8f);
}

// Damage is multiplied by the factor before it reaches the bar: 0.2 * 0.5 takes 0.1, leaving 0.9.
TEST(HealthController, HitFlashesPlaysTheHurtSoundAndScalesByTheFactor)
{
    HealthScene s;
    s.Controller().damageKoaf = 0.5f;
    s.Controller().GetDamage(0.2f);
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.9f);
    EXPECT_EQ(s.HurtSounds(), 1u);
    EXPECT_TRUE(s.hud.blood->ActiveSelf());
    EXPECT_FLOAT_EQ(s.hud.flash->a, 1.0f);
    EXPECT_FALSE(s.ends.gameOverPopup->ActiveSelf());
}

// Opacity falls from 1 in step with time, so half a second leaves about 0.5; the tolerance allows
// for a frame more or less. At 0.9 seconds the flash is still up, at 1.1 it is hidden, with its
// opacity back at 1 for the next hit.
TEST(HealthController, FlashFadesOverOneSecondThenHidesItself)
{
    HealthScene s;
    s.Controller().GetDamage(0.05f);
    s.ctx.Seconds(0.5f);
    const engine::Image& flash = *s.hud.blood->GetComponent<engine::Image>();
    EXPECT_NEAR(flash.GetColour().a, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(flash.GetColour().r, 1.0f);
    s.ctx.Seconds(0.4f);
    EXPECT_TRUE(s.hud.blood->ActiveSelf());
    s.ctx.Seconds(0.2f);
    EXPECT_FALSE(s.hud.blood->ActiveSelf());
    EXPECT_FLOAT_EQ(s.hud.blood->GetComponent<engine::Image>()->GetColour().a, 1.0f);
}

TEST(HealthController, NextHitRestartsAFadingFlash)
{
    HealthScene s;
    s.Controller().GetDamage(0.05f);
    s.ctx.Seconds(0.6f);
    // The grace time of two seconds outlasts the one-second flash, so it is cut short here to get
    // a second hit in during the fade.
    s.Controller().coolDown = -1.0f;
    s.Controller().GetDamage(0.05f);
    EXPECT_FLOAT_EQ(s.hud.flash->a, 1.0f);
    s.ctx.Seconds(0.6f);
    // 1.2 seconds after the first hit its own fade would have ended. The flash is still up at
    // about 0.4 because the second hit began a new second.
    EXPECT_TRUE(s.hud.blood->ActiveSelf());
    EXPECT_NEAR(s.hud.flash->a, 0.4f, 0.02f);
}

// A hit of 0.05 on 0.03 empties the bar. The hit still counts as a normal one, with sound and
// grace time, and then the game pauses and the bar returns to the start value of 0.5.
TEST(HealthController, EmptyBarCallsGameOverAndRefillsToStartHealth)
{
    HealthScene s(0.03f);
    s.Controller().GetDamage(0.05f);
    EXPECT_TRUE(s.ends.gameOverPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(s.ctx.Scene().TimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.5f);
    EXPECT_EQ(s.HurtSounds(), 1u);
    EXPECT_FLOAT_EQ(s.Controller().coolDown, 2.0f);
}

// Here the hit itself is not processed, so there is no sound, no flash and no grace time, unlike
// the hit that empties the bar.
TEST(HealthController, HitOnAnAlreadyEmptyBarGoesStraightToGameOver)
{
    HealthScene s(0.0f);
    s.Controller().GetDamage(0.05f);
    EXPECT_TRUE(s.ends.gameOverPopup->ActiveSelf());
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.5f);
    EXPECT_EQ(s.HurtSounds(), 0u);
    EXPECT_FALSE(s.hud.blood->ActiveSelf());
    EXPECT_LT(s.Controller().coolDown, 0.0f);
}

// The shield at level n and opacity A leaves A - A / (n - 1) after a hit.
struct ShieldCase {
    // Shield level before the hit. At 1 or below the hit takes the shield down, so the division by
    // level - 1 is not used there.
    int level;
    float alphaBefore;
    float alphaAfter;
    bool stillUp;
};

class HealthControllerShield : public ::testing::TestWithParam<ShieldCase> {};

TEST_P(HealthControllerShield, AbsorbsTheHitAndFades)
{
    const ShieldCase& c = GetParam();
    HealthScene s;
    // Done after the controller was created, so the recorded maximum of 0.8 stays as it was while
    // the current opacity varies per row.
    s.hud.shieldRenderer->SetColour(glm::vec4(0.2f, 0.4f, 0.9f, c.alphaBefore));
    battletest::RaiseShield(s.hud, c.level);
    s.Controller().GetDamage(0.3f);

    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 1.0f);
    EXPECT_EQ(s.HurtSounds(), 0u);
    EXPECT_FALSE(s.hud.blood->ActiveSelf());
    EXPECT_LT(s.Controller().coolDown, 0.0f) << "a shield hit starts no grace time";
    EXPECT_EQ(s.Controller().isShield, c.stillUp);
    EXPECT_EQ(s.hud.shield->ActiveSelf(), c.stillUp);
    const glm::vec4 colour = s.hud.shieldRenderer->GetColour();
    EXPECT_NEAR(colour.a, c.alphaAfter, 1e-5f);
    // Fading must touch the opacity alone and leave the shield's colour as it was.
    EXPECT_FLOAT_EQ(colour.b, 0.9f);
}

// maxAlpha is 0.8, recorded when the controller was created.
INSTANTIATE_TEST_SUITE_P(HealthController, HealthControllerShield,
                         ::testing::Values(ShieldCase{4, 0.8f, 0.8f - 0.8f / 3.0f, true},
                                           ShieldCase{3, 0.8f, 0.4f, true},
                                           ShieldCase{2, 0.8f, 0.0f, true},
                                           ShieldCase{1, 0.0f, 0.8f, false},
                                           // Raised with nothing left to give: it goes down at once.
                                           ShieldCase{0, 0.3f, 0.8f, false}));

// The hits follow each other without any time passing, which works because a shield hit starts no
// grace. The first takes the level to 1 and the opacity to 0, the second lowers the shield and
// restores 0.8, and the third reaches the bar.
TEST(HealthController, ShieldAtLevelTwoTakesTwoQuickHitsThenTheBarTakesTheThird)
{
    HealthScene s;
    battletest::RaiseShield(s.hud, 2);
    s.Controller().GetDamage(0.1f);
    s.Controller().GetDamage(0.1f);
    EXPECT_FALSE(s.Controller().isShield);
    EXPECT_FALSE(s.hud.shield->ActiveSelf());
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(s.hud.shieldRenderer->GetColour().a, 0.8f);

    s.Controller().GetDamage(0.1f);
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.9f);
}

// The step grows by 0.05 before it is added, starting from 0.1: 0.15, 0.2 and 0.25 take the bar
// from 0.2 to 0.35, 0.55 and 0.8. The fourth step of 0.3 would give 1.1 and is capped. Each damage
// upgrade lowers the factor by 0.1.
TEST(HealthController, UpgradesGrowTheStepAndResetPutsThemBack)
{
    HealthScene s(0.2f);
    const float expected[] = {0.35f, 0.55f, 0.8f};
    for (float bar : expected) {
        battletest::Call(s.ctx, s.Controller(), "UpgradeHealth");
        EXPECT_NEAR(s.hud.bar->FillAmount(), bar, 1e-5f);
    }
    EXPECT_NEAR(s.Controller().tempHealth, 0.25f, 1e-6f);
    // The bar never passes 1.
    battletest::Call(s.ctx, s.Controller(), "UpgradeHealth");
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 1.0f);

    battletest::Call(s.ctx, s.Controller(), "UpgradeDamageKoaf");
    battletest::Call(s.ctx, s.Controller(), "UpgradeDamageKoaf");
    EXPECT_NEAR(s.Controller().damageKoaf, 0.8f, 1e-6f);

    // Raised before the reset to show that the shield and its level are left alone by it.
    battletest::RaiseShield(s.hud, 3);
    battletest::Call(s.ctx, s.Controller(), "ResetHealth");
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(s.Controller().tempHealth, 0.1f);
    EXPECT_FLOAT_EQ(s.Controller().damageKoaf, 1.0f);
    EXPECT_TRUE(s.Controller().isShield);
    EXPECT_EQ(s.Controller().shieldLevel, 3);

    // After a reset the first upgrade adds 0.15 again.
    battletest::Call(s.ctx, s.Controller(), "UpgradeHealth");
    EXPECT_NEAR(s.hud.bar->FillAmount(), 0.65f, 1e-5f);
}

TEST(HealthController, UpgradeFromPointEightGoesToPointNinetyFiveThenFull)
{
    HealthScene s(0.8f);
    s.Controller().UpgradeHealth();
    EXPECT_NEAR(s.hud.bar->FillAmount(), 0.95f, 1e-5f);
    s.Controller().UpgradeHealth();
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 1.0f);
}

TEST(HealthController, ExtraLifeRefillsToStartHealth)
{
    HealthScene s(0.1f);
    // Differs from the usual 0.5, so the refill must come from this field and not from a fixed
    // number.
    s.Controller().startHealth = 0.7f;
    battletest::Call(s.ctx, s.Controller(), "GetExtraLife");
    EXPECT_FLOAT_EQ(s.hud.bar->FillAmount(), 0.7f);
}

TEST(HealthController, GoneBarOrShieldModelIsSkipped)
{
    HealthScene s;
    battletest::RaiseShield(s.hud, 3);
    s.ctx.Scene().Destroy(*s.hud.shield);
    s.ctx.Frame();
    s.Controller().GetDamage(0.1f);
    // The level goes from 3 to 2 even though there is no model left to fade.
    EXPECT_EQ(s.Controller().shieldLevel, 2);

    // Lowers the shield by hand so that the next hit goes on to the bar, which is then removed.
    s.Controller().isShield = false;
    s.ctx.Scene().Destroy(s.hud.bar->Object());
    s.ctx.Frame();
    s.Controller().GetDamage(0.1f);
    s.Controller().UpgradeHealth();
    s.Controller().ResetHealth();
    // A missing bar must not be taken for an empty one, which would have ended the game.
    EXPECT_FALSE(s.ends.gameOverPopup->ActiveSelf());
}

} // namespace
