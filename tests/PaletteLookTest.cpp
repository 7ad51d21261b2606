/*
 * Checks that a figure takes on other colours, another mesh and a visible mark when the
 * colour-safe preference is on, and goes back when it is off. Figure builds the shapes, the mark
 * and both components under one inactive root, so a test can set the preference before or after
 * activation. A change made while the figure is active is looked for after a frame has run.
 */
#include "Scripts/HitBlink.h"
#include "Scripts/PaletteLook.h"

#include "platform/preferences/Preferences.h"
#include "tests/support/GameTestContext.h"

#include <gtest/gtest.h>

namespace {

constexpr glm::vec4 kRed{0.9f, 0.2f, 0.2f, 1.0f};
constexpr glm::vec4 kDarkRed{0.5f, 0.1f, 0.1f, 1.0f};
constexpr glm::vec4 kOrange{0.85f, 0.37f, 0.0f, 1.0f};
constexpr glm::vec4 kBrown{0.48f, 0.2f, 0.0f, 1.0f};
constexpr glm::vec4 kSkin{0.9f, 0.7f, 0.55f, 1.0f};

/// A figure of three shapes (two listed colours and one that is not), a
/// sphere, and a mark above it.
struct Figure {
    GameTestContext ctx;
    engine::SceneObject& root = ctx.Object("Enemy");
    engine::ShapeRenderer& body = ctx.Object("Body", &root).AddComponent<engine::ShapeRenderer>();
    engine::ShapeRenderer& legs = ctx.Object("Legs", &root).AddComponent<engine::ShapeRenderer>();
    engine::ShapeRenderer& head = ctx.Object("Head", &root).AddComponent<engine::ShapeRenderer>();
    engine::SceneObject& mark = ctx.Object("Mark", &root);
    game::HitBlink& blink = root.AddComponent<game::HitBlink>();
    game::PaletteLook* look = nullptr;

    Figure()
    {
        body.colour = kRed;
        legs.colour = kDarkRed;
        head.colour = kSkin;
        head.mesh = "sphere";
        mark.AddComponent<engine::ShapeRenderer>().mesh = "cone";
        mark.SetActive(false);
        // Switched off before PaletteLook is added, so its lists are filled in before the first
        // activation that could use them. Each test turns the root on when it is ready.
        root.SetActive(false);
        look = &root.AddComponent<game::PaletteLook>();
        // The two lists pair up by index: red becomes orange and dark red becomes brown.
        look->from = {kRed, kDarkRed};
        look->to = {kOrange, kBrown};
        look->meshFrom = "sphere";
        look->meshTo = "box";
        look->marks = {mark.Ref()};
    }
    engine::Preferences& Prefs() { return *ctx.Scene().Service<engine::Preferences>(); }
};

TEST(PaletteLook, TheColourSafePaletteSwapsColoursShapesAndShowsTheMark)
{
    Figure f;
    f.root.SetActive(true);
    f.ctx.Frame();
    EXPECT_EQ(f.body.colour, kRed);
    EXPECT_FALSE(f.mark.ActiveSelf());

    f.Prefs().SetColourSafePalette(true);
    f.ctx.Frame();
    EXPECT_TRUE(f.look->colourSafe);
    EXPECT_EQ(f.body.colour, kOrange);
    EXPECT_EQ(f.legs.colour, kBrown);
    EXPECT_EQ(f.head.colour, kSkin) << "a colour not listed stays";
    EXPECT_EQ(f.head.mesh, "box");
    EXPECT_TRUE(f.mark.ActiveSelf());

    f.Prefs().SetColourSafePalette(false);
    f.ctx.Frame();
    EXPECT_EQ(f.body.colour, kRed);
    EXPECT_EQ(f.legs.colour, kDarkRed);
    EXPECT_EQ(f.head.mesh, "sphere");
    EXPECT_FALSE(f.mark.ActiveSelf());
}

TEST(PaletteLook, AFigureMadeWhileThePaletteIsChosenWearsItAtOnce)
{
    Figure f;
    // Chosen while the figure is still inactive, so activation is the first chance to apply it.
    f.Prefs().SetColourSafePalette(true);
    f.root.SetActive(true);
    EXPECT_EQ(f.body.colour, kOrange) << "on activation, before any frame";
    EXPECT_TRUE(f.mark.ActiveSelf());
}

TEST(PaletteLook, ASwitchDuringAHitBlinkWaitsForTheBlinkToEnd)
{
    Figure f;
    f.root.SetActive(true);
    f.ctx.Frame();
    // The blink has to start first, as it remembers the red to put back. A palette applied in the
    // middle would be overwritten by that red when the blink ends.
    f.blink.Blink();
    f.Prefs().SetColourSafePalette(true);
    f.ctx.Frame();
    // The blink ends and puts back the red it found; the palette follows.
    f.ctx.Seconds(0.2f);
    EXPECT_EQ(f.body.colour, kOrange);
    EXPECT_EQ(f.legs.colour, kBrown);
}

} // namespace
