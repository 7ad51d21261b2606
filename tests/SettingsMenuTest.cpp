/*
 * Checks player preferences and the parts of the interface that follow them: the settings labels,
 * a layout mirrored for left-handed play, interface scaling and the damage effect with reduced
 * flashing. Preferences live in a service of the scene, which the tests change either directly or
 * through the menu's methods. Menu steps and opening the window update the labels at once, while a
 * change made elsewhere is picked up in the next frame. Out-of-range and NaN input must end at a
 * defined value.
 */
#include "Scripts/SettingsMenu.h"

#include "platform/preferences/Preferences.h"
#include "support/BattleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Hands out the scene's own instance by reference, so a change made here is the one the components
// see.
engine::Preferences& Prefs(GameTestContext& ctx)
{
    return *ctx.Scene().Service<engine::Preferences>();
}

// Setting a value already held leaves the version alone, so a reader can use it to notice changes.
TEST(Preferences, ClampAndCountOnlyRealChanges)
{
    engine::Preferences p;
    const uint32_t start = p.Version();
    p.SetMusicVolume(0.8f); // the default already
    p.SetLeftHanded(false);
    EXPECT_EQ(p.Version(), start);

    struct Case {
        float in, volume, scale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One input feeds both setters to show their separate limits, 0 to 1 for volume and 0.8 to 1.4
    // for scale. So 1.2 is cut to 1 as a volume but kept as a scale. NaN, which compares false
    // with any number, ends at the lower limit.
    const Case cases[] = {{0.5f, 0.5f, 0.8f}, {-1.0f, 0.0f, 0.8f}, {3.0f, 1.0f, 1.4f}, {1.2f, 1.0f, 1.2f}, {nan, 0.0f, 0.8f}};
    for (const Case& c : cases) {
        p.SetEffectsVolume(c.in);
        p.SetUiScale(c.in);
        EXPECT_EQ(p.EffectsVolume(), c.volume) << c.in;
        EXPECT_EQ(p.UiScale(), c.scale) << c.in;
    }
    EXPECT_GT(p.Version(), start);
    p.Reset();
    EXPECT_EQ(p.EffectsVolume(), 0.8f);
    EXPECT_EQ(p.UiScale(), 1.0f);
}

/// The settings screen's component with its labels, as the content has it.
struct SettingsScreen {
    GameTestContext ctx;
    // Members are initialised in the order they are declared, so the context must come before the
    // window and the window before its labels.
    engine::SceneObject& window = ctx.Object("Window");
    game::SettingsMenu& menu = window.AddComponent<game::SettingsMenu>();
    engine::Text& music = ctx.Object("Music", &window).AddComponent<engine::Text>();
    engine::Text& effects = ctx.Object("Effects", &window).AddComponent<engine::Text>();
    engine::Text& mute = ctx.Object("Mute", &window).AddComponent<engine::Text>();
    engine::Text& flashing = ctx.Object("Flashing", &window).AddComponent<engine::Text>();
    engine::Text& scale = ctx.Object("Scale", &window).AddComponent<engine::Text>();
    engine::Text& hand = ctx.Object("Hand", &window).AddComponent<engine::Text>();
    engine::Text& stats = ctx.Object("Stats", &window).AddComponent<engine::Text>();
    engine::Text& palette = ctx.Object("Palette", &window).AddComponent<engine::Text>();
    engine::Text& numbers = ctx.Object("Numbers", &window).AddComponent<engine::Text>();

    SettingsScreen()
    {
        // Closed while the labels are assigned, so opening it in a test finds them all set.
        window.SetActive(false);
        menu.musicLabel = &music;
        menu.effectsLabel = &effects;
        menu.muteLabel = &mute;
        menu.flashingLabel = &flashing;
        menu.scaleLabel = &scale;
        menu.handLabel = &hand;
        menu.statsLabel = &stats;
        menu.paletteLabel = &palette;
        menu.damageNumbersLabel = &numbers;
    }
};

// The labels are read straight after opening, without a frame, so activation itself must fill them
// in. Values not set here show the defaults.
TEST(SettingsMenu, ShowsThePreferencesWhenOpened)
{
    SettingsScreen s;
    Prefs(s.ctx).SetMusicVolume(0.3f);
    Prefs(s.ctx).SetLeftHanded(true);
    s.window.SetActive(true);
    EXPECT_EQ(s.music.GetText(), "Music 30%");
    EXPECT_EQ(s.effects.GetText(), "Effects 80%");
    EXPECT_EQ(s.mute.GetText(), "Sound on");
    EXPECT_EQ(s.flashing.GetText(), "Reduced flashing off");
    EXPECT_EQ(s.scale.GetText(), "Interface size 100%");
    EXPECT_EQ(s.hand.GetText(), "Layout: left-handed");
    EXPECT_EQ(s.stats.GetText(), "Frame statistics off");
    EXPECT_EQ(s.palette.GetText(), "Palette: standard");
    EXPECT_EQ(s.numbers.GetText(), "Damage numbers off");
    // A change from elsewhere (the mute key) shows in the next frame.
    Prefs(s.ctx).SetMuted(true);
    s.ctx.Frame();
    EXPECT_EQ(s.mute.GetText(), "Sound off");
}

// Five steps up take music from 0.8 to its limit after two and the scale from 1.0 to 1.4 after
// four; the rest must change nothing. Twelve steps down likewise pass both lower limits.
TEST(SettingsMenu, StepsInTenthsUpToTheLimits)
{
    SettingsScreen s;
    s.window.SetActive(true);
    for (int i = 0; i < 5; ++i) {
        s.menu.MusicUp();
        s.menu.ScaleUp();
    }
    EXPECT_EQ(s.music.GetText(), "Music 100%");
    EXPECT_EQ(Prefs(s.ctx).MusicVolume(), 1.0f);
    EXPECT_EQ(s.scale.GetText(), "Interface size 140%");
    for (int i = 0; i < 12; ++i) {
        s.menu.EffectsDown();
        s.menu.ScaleDown();
    }
    EXPECT_EQ(Prefs(s.ctx).EffectsVolume(), 0.0f);
    EXPECT_EQ(s.effects.GetText(), "Effects 0%");
    EXPECT_EQ(Prefs(s.ctx).UiScale(), 0.8f);
    // Seven steps up from 0 land on 0.7 exactly, not a float a hair off it.
    for (int i = 0; i < 7; ++i) {
        s.menu.EffectsUp();
    }
    // Compared exactly: adding 0.1f seven times could gather rounding error and miss the float
    // nearest to 0.7.
    EXPECT_EQ(Prefs(s.ctx).EffectsVolume(), 0.7f);

    s.menu.ToggleMute();
    s.menu.ToggleReducedFlashing();
    s.menu.ToggleStats();
    s.menu.TogglePalette();
    s.menu.ToggleDamageNumbers();
    EXPECT_EQ(s.palette.GetText(), "Palette: colour-safe");
    EXPECT_EQ(s.numbers.GetText(), "Damage numbers on");
    EXPECT_TRUE(Prefs(s.ctx).ColourSafePalette());
    EXPECT_TRUE(Prefs(s.ctx).DamageNumbers());
    EXPECT_TRUE(Prefs(s.ctx).Muted());
    EXPECT_TRUE(Prefs(s.ctx).ReducedFlashing());
    EXPECT_EQ(s.stats.GetText(), "Frame statistics on");
    // Brings back the defaults and refreshes the labels as well, which are read below without a
    // frame.
    s.menu.ResetAll();
    EXPECT_FALSE(Prefs(s.ctx).Muted());
    EXPECT_FALSE(Prefs(s.ctx).ColourSafePalette());
    EXPECT_EQ(s.numbers.GetText(), "Damage numbers off");
    EXPECT_EQ(s.music.GetText(), "Music 80%");
    EXPECT_EQ(s.scale.GetText(), "Interface size 100%");
}

// Mirroring means that the distance from the left edge equals the former distance from the right
// edge, with the height unchanged.
TEST(HandedLayout, MirrorsItsElementsWhileLeftHandedIsChosen)
{
    GameTestContext ctx;
    engine::SceneObject& hud = ctx.Object("HUD");
    hud.AddComponent<engine::Canvas>();
    auto& handed = hud.AddComponent<game::HandedLayout>();
    auto& button = ctx.Object("Strike", &hud).AddComponent<engine::RectLayout>();
    button.anchorMin = button.anchorMax = glm::vec3(1.0f, 1.0f, 0.0f);
    button.anchoredPosition = glm::vec3(-160.0f, -620.0f, 0.0f);
    button.size = glm::vec3(230.0f, 230.0f, 0.0f);
    // The pivot is off centre on purpose of the check: with 0.5 a layout that left the pivot
    // unmirrored would give the same rectangle.
    button.pivot = glm::vec3(0.25f, 0.5f, 0.0f);
    handed.mirrored = {&button};
    ctx.Ui().SetWindowSize(glm::vec2(1080.0f, 1920.0f));
    const engine::Rect right = button.ScreenRect();

    Prefs(ctx).SetLeftHanded(true);
    ctx.Frame();
    const engine::Rect left = button.ScreenRect();
    EXPECT_NEAR(left.min.x, 1080.0f - right.max.x, 1e-3f);
    EXPECT_NEAR(left.max.x, 1080.0f - right.min.x, 1e-3f);
    EXPECT_NEAR(left.min.y, right.min.y, 1e-3f);
    // Frames without a change leave it where it is.
    ctx.Frames(3);
    // Three is an odd number, so a layout that flipped again in each frame would have ended on the
    // right-hand side.
    EXPECT_NEAR(button.ScreenRect().min.x, left.min.x, 1e-3f);

    Prefs(ctx).SetLeftHanded(false);
    ctx.Frame();
    // Switching back must restore the exact numbers, so repeated switching cannot make the element
    // drift.
    EXPECT_EQ(button.anchorMin, glm::vec3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(button.anchoredPosition, glm::vec3(-160.0f, -620.0f, 0.0f));
    EXPECT_EQ(button.pivot, glm::vec3(0.25f, 0.5f, 0.0f));
}

// The margin grows along with the element. The 20 units count half in this window of 540, and
// times 1.4 they make 14 pixels, so the right edge lies at 526.
TEST(UiService, InterfaceScaleGrowsElementsFromTheirAnchors)
{
    GameTestContext ctx;
    engine::SceneObject& canvas = ctx.Object("Canvas");
    canvas.AddComponent<engine::Canvas>();
    auto& corner = ctx.Object("Corner", &canvas).AddComponent<engine::RectLayout>();
    corner.anchorMin = corner.anchorMax = glm::vec3(1.0f, 0.0f, 0.0f);
    corner.pivot = glm::vec3(1.0f, 0.0f, 0.0f);
    corner.anchoredPosition = glm::vec3(-20.0f, 20.0f, 0.0f);
    corner.size = glm::vec3(100.0f, 50.0f, 0.0f);
    ctx.Ui().SetWindowSize(glm::vec2(540.0f, 960.0f));
    const engine::Rect plain = corner.ScreenRect();
    ctx.Ui().SetInterfaceScale(1.4f);
    const engine::Rect big = corner.ScreenRect();
    EXPECT_NEAR(big.Size().x, plain.Size().x * 1.4f, 1e-3f);
    EXPECT_NEAR(big.max.x, 540.0f - 20.0f * 0.5f * 1.4f, 1e-3f) << "still at the right edge";
    // NaN falls back to the neutral scale of 1, not to a limit as in the preferences.
    ctx.Ui().SetInterfaceScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ctx.Ui().InterfaceScale(), 1.0f);
}

// With reduced flashing the blood object still becomes active, but its own image stays fully
// transparent. Its timing is unchanged: shown at 0.3 seconds and hidden by 1.1.
TEST(HealthController, ReducedFlashingTintsOnlyTheEdgesAndStillHidesAfterASecond)
{
    GameTestContext ctx;
    battletest::HealthHud hud = battletest::Health(ctx, 1.0f);
    ctx.Frame();
    Prefs(ctx).SetReducedFlashing(true);
    hud.controller->GetDamage(0.05f);
    ctx.Seconds(0.3f);
    EXPECT_TRUE(hud.blood->ActiveSelf());
    EXPECT_EQ(hud.blood->GetComponent<engine::Image>()->GetColour().a, 0.0f);
    ctx.Seconds(0.8f);
    EXPECT_FALSE(hud.blood->ActiveSelf());
}

} // namespace
