/*
 * Steps small game scenes frame by frame at 60 frames a second and checks how timed visual effects
 * change: a white flash, a fading mark, an effect that hides itself and a turning object. The
 * fixtures build their objects inactive and switch them on afterwards, so an effect starts from a
 * finished setup. Expected values come from rates multiplied by elapsed time, often with a margin
 * of a frame or so. Several tests set the time scale to zero or a half to show that the effects
 * follow scene time and not the number of frames run.
 */
#include "support/GameTestContext.h"

#include "Scripts/DecalDestroing.h"
#include "Scripts/DisableEffect.h"
#include "Scripts/RotatorRotate.h"
#include "Scripts/WhiteScreenAppear.h"

#include "platform/effects/Effects.h"
#include "platform/math/Math.h"
#include "platform/preferences/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr float kFrame = GameTestContext::kFrame;

/// A hidden full-screen white image carrying the flash, with a sliced border.
struct FlashScene : GameTestContext {
    engine::SceneObject* screen = nullptr;
    engine::Image* image = nullptr;
    game::WhiteScreenAppear* flash = nullptr;

    // The default of 30 lies inside the band of 25 to 45 in which the border swings; the border
    // tests pass other starts.
    explicit FlashScene(float borderFactor = 30.0f)
    {
        engine::SceneObject& canvas = Object("Canvas");
        canvas.AddComponent<engine::Canvas>();
        screen = &Object("WhiteScreen", &canvas);
        // Inactive before the component is added, so the flash first becomes active in Show, after
        // a test has set preferences or the time scale.
        screen->SetActive(false);
        image = &screen->AddComponent<engine::Image>();
        image->sliced = true;
        image->border = 3000.0f;
        image->pixelsPerUnitMultiplier = borderFactor;
        image->colour = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
        flash = &screen->AddComponent<game::WhiteScreenAppear>();
    }

    void Show() { screen->SetActive(true); }
    // Reads the object's own flag, which is the one the flash clears when it hides itself.
    bool Shown() const { return screen->ActiveSelf(); }
};

struct FadeCase {
    std::string name;
    /// Seconds shown before the clearing sets isWhite to false (negative: never).
    float whiteFor;
    /// Seconds run in all.
    float total;
    bool shown;
    // Opacity and tolerance are compared just for cases that end shown; the hidden ones fill in 0.
    float alpha;
    float tolerance;
};

class WhiteScreenFade : public ::testing::TestWithParam<FadeCase> {};

// The opacity rises by 0.4 a second and falls by 0.9. FadingOut has 120 frames of rise to 0.8 and
// then 30 frames of fall by 0.45, which leaves 0.35.
TEST_P(WhiteScreenFade, OpacityFollowsTheFadeInAndOut)
{
    const FadeCase& c = GetParam();
    FlashScene scene;
    scene.Show();
    // Adding a half rounds to the nearest frame, since a product such as 2.95 * 60 may land just
    // below 177 and would be cut to 176. The value -1 matches no frame, so the flag is never
    // cleared.
    const int whiteFrames = c.whiteFor < 0.0f ? -1 : static_cast<int>(c.whiteFor * 60.0f + 0.5f);
    const int totalFrames = static_cast<int>(c.total * 60.0f + 0.5f);
    for (int frame = 0; frame < totalFrames; ++frame) {
        // Cleared before the frame runs, so that frame already fades out. With whiteFor 0 the
        // opacity is still zero then and the flash hides at once.
        if (frame == whiteFrames) {
            scene.flash->isWhite = false;
        }
        scene.Frame();
    }
    EXPECT_EQ(scene.Shown(), c.shown);
    // A hidden flash may have stopped slightly below zero, so its opacity is not compared.
    if (c.shown) {
        EXPECT_NEAR(scene.flash->alpha, c.alpha, c.tolerance);
        EXPECT_NEAR(scene.image->colour.a, c.alpha, c.tolerance) << "the image shows the opacity";
        EXPECT_EQ(glm::vec3(scene.image->colour), glm::vec3(1.0f));
    }
}

// The tolerance of 0.016 for the hovering cases is just above the larger of the two frame steps,
// 0.9 / 60 = 0.015.
INSTANTIATE_TEST_SUITE_P(
    WhiteScreenAppear, WhiteScreenFade,
    ::testing::Values(FadeCase{"HalfwayIn", -1.0f, 1.25f, true, 0.5f, 1e-4f},
                      FadeCase{"AtTheStrikesWait", -1.0f, 2.0f, true, 0.8f, 1e-4f},
                      // 0.4 a second reaches 1 after 2.5 s; from there it hovers
                      // within one frame's step of 1 and never hides itself.
                      FadeCase{"FullAfterTwoAndAHalfSeconds", -1.0f, 2.6f, true, 1.0f, 0.016f},
                      FadeCase{"HoversAtFullForAMinute", -1.0f, 60.0f, true, 1.0f, 0.016f},
                      // From 0.8 the fade-out takes 0.8 / 0.9 s, just under 0.9 s.
                      FadeCase{"FadingOut", 2.0f, 2.5f, true, 0.8f - 0.5f * 0.9f, 1e-4f},
                      FadeCase{"AlmostOut", 2.0f, 2.0f + 52.0f / 60.0f, true, 0.8f - 52.0f / 60.0f * 0.9f, 1e-4f},
                      FadeCase{"HiddenOnceOut", 2.0f, 2.95f, false, 0.0f, 0.0f},
                      FadeCase{"OutAtOnceWhenNeverWhite", 0.0f, 0.1f, false, 0.0f, 0.0f}),
    [](const auto& param) { return param.param.name; });

// Pins down the frame of hiding. Each fading frame takes 0.015, and 0.8 / 0.015 is 53.3, so the
// 54th frame takes the opacity below zero and the 55th finds it there and hides.
TEST(WhiteScreenAppear, HidesItselfInTheFirstFrameAtOrBelowZero)
{
    FlashScene scene;
    scene.Show();
    scene.Seconds(2.0f);
    scene.flash->isWhite = false;
    int frames = 0;
    // The limit of 600 frames ends the loop with a failed count if the flash stays on.
    while (scene.Shown() && frames < 600) {
        const float before = scene.flash->alpha;
        scene.Frame();
        ++frames;
        if (!scene.Shown()) {
            EXPECT_LE(before, 0.0f) << "it hides only once the opacity has reached zero";
        } else {
            EXPECT_GT(before, 0.0f);
        }
    }
    EXPECT_EQ(frames, 55) << "54 frames of fading from 0.8, then the frame that hides it";
}

// The cap applies to the image alone, while the flash's own opacity runs on to 0.8. The fade-out
// therefore takes its usual 55 frames, which the 57 frames of 0.95 seconds cover.
TEST(WhiteScreenAppear, ReducedFlashingCapsTheOpacityShownNotTheFade)
{
    FlashScene scene;
    scene.Scene().Service<engine::Preferences>()->SetReducedFlashing(true);
    scene.Show();
    scene.Seconds(0.5f);
    EXPECT_NEAR(scene.image->colour.a, 0.2f, 1e-4f) << "below the cap the flash shows as it is";
    scene.Seconds(1.5f);
    EXPECT_NEAR(scene.flash->alpha, 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(scene.image->colour.a, game::WhiteScreenAppear::kReducedOpacity);
    scene.flash->isWhite = false;
    scene.Seconds(0.95f);
    EXPECT_FALSE(scene.Shown()) << "and it hides itself on the same time";
}

// Frames still run at time scale zero but add no time. The flash starts at opacity 0, where a
// fade-out would hide it, so this also shows that isWhite decides first.
TEST(WhiteScreenAppear, StaysTransparentWhileTimeStandsStill)
{
    FlashScene scene;
    scene.Scene().SetTimeScale(0.0f);
    scene.Show();
    scene.Seconds(3.0f);
    EXPECT_TRUE(scene.Shown()) << "opacity 0 with isWhite true fades in, it does not hide";
    EXPECT_EQ(scene.flash->alpha, 0.0f);
    EXPECT_EQ(scene.image->colour.a, 0.0f);
    EXPECT_EQ(scene.image->pixelsPerUnitMultiplier, 30.0f) << "the border stands still too";

    scene.Scene().SetTimeScale(1.0f);
    scene.Seconds(1.0f);
    EXPECT_NEAR(scene.flash->alpha, 0.4f, 0.01f);
}

// Hides the flash by hand with isWhite false and the opacity near 0.4. Showing it again must reset
// both at once, because they are read before another frame runs.
TEST(WhiteScreenAppear, EveryShowingStartsAgainFromTransparent)
{
    FlashScene scene;
    scene.Show();
    scene.Seconds(1.0f);
    scene.flash->isWhite = false;
    scene.screen->SetActive(false);
    scene.Show();
    // Without this reset the second showing would begin part-way, and with isWhite still false it
    // would fade out.
    EXPECT_EQ(scene.flash->alpha, 0.0f);
    EXPECT_TRUE(scene.flash->isWhite);
    scene.Seconds(0.5f);
    EXPECT_NEAR(scene.flash->alpha, 0.2f, 1e-4f);
}

struct BorderCase {
    std::string name;
    float start;
};

class WhiteScreenBorder : public ::testing::TestWithParam<BorderCase> {};

// Measures 20 seconds after the border has settled. A full swing covers 20 units up and 20 down,
// which takes 8 seconds at 5 a second.
TEST_P(WhiteScreenBorder, SwingsBetweenTwentyFiveAndFortyFive)
{
    FlashScene scene(GetParam().start);
    scene.Show();
    // Long enough to reach the band from 0 or 60 (12 s at 5 a second).
    scene.Seconds(13.0f);
    // Start values far outside the band, so the first frame replaces both.
    float low = 1e9f;
    float high = -1e9f;
    float previous = scene.image->pixelsPerUnitMultiplier;
    int still = 0;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        scene.Frame();
        const float now = scene.image->pixelsPerUnitMultiplier;
        // The size of the step without its sign, since the border moves both ways.
        const float step = std::abs(now - previous);
        // At the bottom the direction turns in a frame of its own.
        if (step < 1e-6f) {
            ++still;
        } else {
            EXPECT_NEAR(step, 5.0f * kFrame, 1e-4f) << "5 units a second";
        }
        previous = now;
        low = std::min(low, now);
        high = std::max(high, now);
    }
    EXPECT_LE(still, 3) << "one still frame per swing: 20 s hold two and a half swings of 8 s";
    // The border may pass a limit by one frame's step, 5 / 60 or about 0.083, before it turns.
    EXPECT_NEAR(low, 25.0f, 5.0f * kFrame + 1e-3f);
    EXPECT_NEAR(high, 45.0f, 5.0f * kFrame + 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(WhiteScreenAppear, WhiteScreenBorder,
                         ::testing::Values(BorderCase{"FromBelowTheBand", 0.0f}, BorderCase{"FromInside", 30.0f},
                                           BorderCase{"FromTheTop", 45.0f}, BorderCase{"FromAbove", 60.0f}),
                         [](const auto& param) { return param.param.name; });

// Forces the state in which the next frame hides the flash and expects the border to move in that
// frame too. Starting from 30 it is still rising and far from a turn, so the step is +0.083.
TEST(WhiteScreenAppear, BorderStepsAlsoInTheFrameItHides)
{
    FlashScene scene;
    scene.Show();
    scene.Frame();
    scene.flash->isWhite = false;
    scene.flash->alpha = 0.0f;
    const float before = scene.image->pixelsPerUnitMultiplier;
    scene.Frame();
    EXPECT_FALSE(scene.Shown());
    EXPECT_NEAR(scene.image->pixelsPerUnitMultiplier, before + 5.0f * kFrame, 1e-5f);
}

/// A decal-like mark with its look on the object and on a child.
struct MarkScene : GameTestContext {
    engine::SceneObject* mark = nullptr;
    engine::ShapeRenderer* look = nullptr;
    engine::ShapeRenderer* rim = nullptr;

    MarkScene()
    {
        mark = &Object("Mark");
        // Kept inactive until both renderers have their colours and the component is in place, so
        // the fade starts from those colours.
        mark->SetActive(false);
        look = &mark->AddComponent<engine::ShapeRenderer>();
        look->colour = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
        rim = &Object("Rim", mark).AddComponent<engine::ShapeRenderer>();
        rim->colour = glm::vec4(1.0f, 0.5f, 0.0f, 0.8f);
        mark->AddComponent<game::DecalDestroing>();
        mark->SetActive(true);
    }
};

// All four channels fall in a straight line to zero. Halfway, red goes from 0.2 to 0.1, blue from
// 0.6 to 0.3 and alpha from 1 to 0.5; the child's alpha goes from 0.8 to 0.4.
TEST(DecalDestroing, FadesToTransparentBlackAndGoesAfterFifteenSeconds)
{
    MarkScene scene;
    // The reference turns false once the object is gone, whereas the plain pointer in the fixture
    // could not tell.
    const engine::ObjectRef mark = scene.mark->Ref();
    scene.Seconds(7.5f);
    EXPECT_NEAR(scene.look->colour.r, 0.1f, 0.002f);
    EXPECT_NEAR(scene.look->colour.b, 0.3f, 0.002f);
    EXPECT_NEAR(scene.look->colour.a, 0.5f, 0.002f);
    EXPECT_NEAR(scene.rim->colour.a, 0.4f, 0.002f) << "the look on a child fades too";

    // 450 frames have run, and these 449 make 899, one short of the 900 in fifteen seconds. The
    // alpha left is about 1 / 900.
    scene.Frames(7 * 60 + 29);
    ASSERT_TRUE(mark) << "still there a frame before its fifteen seconds";
    EXPECT_GT(scene.look->colour.a, 0.0f);
    EXPECT_LT(scene.look->colour.a, 0.01f);
    scene.Frames(2);
    EXPECT_FALSE(mark) << "gone once the fade is over";
}

// Thirty stopped seconds are twice the mark's lifetime, yet the colour must be exactly unchanged.
// The full fifteen seconds still lie ahead when time resumes.
TEST(DecalDestroing, StandsStillWhileTimeStandsStill)
{
    MarkScene scene;
    const engine::ObjectRef mark = scene.mark->Ref();
    scene.Scene().SetTimeScale(0.0f);
    scene.Seconds(30.0f);
    ASSERT_TRUE(mark);
    EXPECT_EQ(scene.look->colour, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    scene.Scene().SetTimeScale(1.0f);
    scene.Seconds(15.1f);
    EXPECT_FALSE(mark);
}

struct TimeScaleCase {
    std::string name;
    float timeScale;
    float seconds;
    bool effectShown;
    // The angle between the first and the last forward direction, from 0 to 180, not the whole
    // turn. At 100 degrees a second, 7.9 seconds make 790 degrees, which is two full turns and 70.
    float rotatorDegrees;
};

class TimedCosmetics : public ::testing::TestWithParam<TimeScaleCase> {};

// Runs both effects in one scene. HalfSpeed lasts 1.8 seconds but passes 0.9 seconds of scene
// time, hence the same 90 degrees as the case of 0.9 seconds at full speed.
TEST_P(TimedCosmetics, RunOnScaledTime)
{
    const TimeScaleCase& c = GetParam();
    GameTestContext context;
    engine::SceneObject& effect = context.Object("Blast");
    effect.SetActive(false);
    effect.AddComponent<game::DisableEffect>();
    engine::SceneObject& turner = context.Object("Turner");
    // Tilted, so that turning about its own up axis differs from turning about world up.
    turner.GetTransform().SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    const glm::vec3 upBefore = turner.GetTransform().Up();
    const glm::vec3 forwardBefore = turner.GetTransform().Forward();
    turner.AddComponent<game::RotatorRotate>();

    context.Scene().SetTimeScale(c.timeScale);
    // Shown after the time scale is set, so the whole eight seconds are counted at that scale.
    effect.SetActive(true);
    context.Seconds(c.seconds);

    EXPECT_EQ(effect.ActiveSelf(), c.effectShown);
    const engine::Transform& t = turner.GetTransform();
    EXPECT_NEAR(glm::length(t.Up() - upBefore), 0.0f, 1e-4f) << "the turn is about the object's own up axis";
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, so
    // it is clamped first.
    const float turned = glm::degrees(std::acos(std::clamp(glm::dot(t.Forward(), forwardBefore), -1.0f, 1.0f)));
    EXPECT_NEAR(turned, c.rotatorDegrees, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cosmetics, TimedCosmetics,
                         ::testing::Values(TimeScaleCase{"PausedNothingMoves", 0.0f, 20.0f, true, 0.0f},
                                           TimeScaleCase{"ShownBeforeEightSeconds", 1.0f, 0.9f, true, 90.0f},
                                           TimeScaleCase{"StillShownJustBefore", 1.0f, 7.9f, true, 70.0f},
                                           TimeScaleCase{"HiddenAfterEightSeconds", 1.0f, 8.1f, false, 90.0f},
                                           TimeScaleCase{"HalfSpeed", 0.5f, 1.8f, true, 90.0f}),
                         [](const auto& param) { return param.param.name; });

// A pending hide call survives the object being switched off. Shown at 0 and again at 5, it is
// hidden at 8 by the first call. Shown once more at about 8.1, it is hidden at 13 by the call from
// second 5.
TEST(DisableEffect, ShownAgainWithinEightSecondsIsHiddenByTheFirstCall)
{
    GameTestContext context;
    engine::SceneObject& effect = context.Object("Blast");
    effect.SetActive(false);
    effect.AddComponent<game::DisableEffect>();
    effect.SetActive(true);
    context.Seconds(3.0f);
    effect.SetActive(false);
    context.Seconds(2.0f);
    effect.SetActive(true);
    context.Seconds(2.9f);
    EXPECT_TRUE(effect.ActiveSelf());
    context.Seconds(0.2f);
    EXPECT_FALSE(effect.ActiveSelf()) << "hidden 8 s after the first showing, 3 s into the second";

    effect.SetActive(true);
    context.Seconds(4.7f);
    EXPECT_TRUE(effect.ActiveSelf());
    context.Seconds(0.4f);
    EXPECT_FALSE(effect.ActiveSelf()) << "and the second showing's call hides the third";
}

} // namespace
