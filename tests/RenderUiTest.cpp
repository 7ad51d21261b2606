/*
 * Checks the font, the fill geometry and the user interface builder by comparing numbers, with no
 * window or picture involved. The font tests share one baked atlas. The interface tests put
 * components on scene objects, then have BuildUi turn the UI service's elements, the pointer state
 * and the overlays into a list of quads in drawing order, whose rectangles, clips, colours and
 * shape values are compared. Layout is given in canvas units and results come out in window
 * pixels, at half the size for the fixture's window. Components are changed between builds, and a
 * new build picks the change up.
 */
#include "Scripts/BossPointer.h"
#include "platform/Engine.h"
#include "platform/ads/Ads.h"
#include "platform/input/Input.h"
#include "platform/render/Font.h"
#include "platform/render/UiBatch.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <memory>
#include <optional>
#include <string>

namespace {

using engine::render::FontAtlas;
using engine::render::QuadMode;
using engine::render::UiQuad;

/// The system's DejaVu Sans, baked once for every test here.
const FontAtlas& Font()
{
    // The initialiser runs on the first call and its result is held for the rest of the run.
    // Without a font file it holds nullopt, so the failed expectation is recorded once, in
    // whichever test asked first, while the throw below ends each test that asks.
    static const std::optional<FontAtlas> font = [] {
        std::string error;
        const auto file = engine::render::FindFontFile();
        EXPECT_FALSE(file.empty()) << "no TrueType font on this machine (fonts-dejavu-core)";
        return file.empty() ? std::nullopt : FontAtlas::FromFile(file, error);
    }();
    if (!font) {
        throw std::runtime_error("no font");
    }
    return *font;
}

// ---- font and text --------------------------------------------------------------------

TEST(RenderFont, MeasuresTextInProportionToItsSize)
{
    const FontAtlas& font = Font();
    // The factor of 2 shows that widths are taken per glyph: a fixed-width measure would make both
    // strings equally long.
    EXPECT_GT(font.Measure(U"WWW", 48.0f), font.Measure(U"iii", 48.0f) * 2.0f);
    EXPECT_NEAR(font.Measure(U"Brackenvale", 96.0f), 2.0f * font.Measure(U"Brackenvale", 48.0f), 1e-3f);
    EXPECT_EQ(font.Measure(U"", 48.0f), 0.0f);
    // A code point the font lacks is drawn as '?'.
    EXPECT_EQ(font.GlyphFor(0x4E00), font.Find(U'?'));
    // Find is used here and not GlyphFor, because GlyphFor's fallback to '?' would hide a missing
    // star.
    EXPECT_NE(font.Find(0x2605), nullptr) << "the star icon";
}

TEST(RenderFont, DecodesUtf8)
{
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // Broken input gives U+FFFD and decoding goes on at the next usable byte. In E2 28 A1, the E2
    // lacks its continuation byte and is replaced, 28 is kept as '(', and the stray A1 is replaced
    // too. The literal "a\xFF" "b" is split because a hex escape would otherwise take the b as
    // another digit.
    const Case cases[] = {
        {"abc", U"abc"},
        {"caf\xC3\xA9", U"caf\u00E9"},
        {"\xE2\x82\xAC 5", U"\u20AC 5"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xC3", U"\uFFFD"},
        {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::render::DecodeUtf8(c.bytes), c.expected) << c.bytes;
    }
}

TEST(RenderFont, WrapsAtSpacesAndNewLines)
{
    const FontAtlas& font = Font();
    const std::u32string text = U"one two three";
    const float oneTwo = font.Measure(U"one two", 40.0f);
    // One pixel more than "one two" needs: the first two words fit on a line, and adding "three"
    // must break it.
    auto lines = engine::render::WrapText(font, text, 40.0f, oneTwo + 1.0f);
    ASSERT_EQ(lines.size(), 2u);
    // begin and end are indices into the text with end exclusive. The space at the break belongs
    // to neither line, so the second line starts at the t of "three".
    EXPECT_EQ(text.substr(lines[0].begin, lines[0].end - lines[0].begin), U"one two");
    EXPECT_EQ(text.substr(lines[1].begin, lines[1].end - lines[1].begin), U"three");
    EXPECT_NEAR(lines[0].width, oneTwo, 1e-3f);

    EXPECT_EQ(engine::render::WrapText(font, text, 40.0f, 1e6f).size(), 1u);
    // The two newlines in a row make an empty line of their own: "a", "b", "" and "c".
    EXPECT_EQ(engine::render::WrapText(font, U"a\nb\n\nc", 40.0f, 1e6f).size(), 4u);
    // A word wider than the line stays whole.
    lines = engine::render::WrapText(font, U"unbreakable", 40.0f, 10.0f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].end, 11u);
}

// ---- fills ----------------------------------------------------------------------------

TEST(RenderUiFill, RadialFillsGrowFromTheirOrigin)
{
    // offset is measured from the centre of the image. Judged by the cases, origins 0 to 3 are the
    // top, right, bottom and left, and amount is the share of a full turn swept from there.
    struct Case {
        glm::vec2 offset; // y down
        float amount;
        int origin;
        bool clockwise;
        bool covered;
    };
    const glm::vec2 upRight(1.0f, -1.0f), upLeft(-1.0f, -1.0f), downRight(1.0f, 1.0f), downLeft(-1.0f, 1.0f);
    // The offsets lie on the diagonals, clear of the quarter boundaries. Clockwise from the top,
    // downLeft is at 225 degrees: an amount of 0.5 sweeps 180 and misses it, 0.76 sweeps about 274
    // and covers it.
    const Case cases[] = {
        {upRight, 0.25f, 0, true, true},    {upLeft, 0.25f, 0, true, false},   {upLeft, 0.25f, 0, false, true},
        {downRight, 0.25f, 0, true, false}, {downRight, 0.5f, 0, true, true},  {downLeft, 0.5f, 0, true, false},
        {downLeft, 0.76f, 0, true, true},   {downRight, 0.25f, 1, true, true}, {upRight, 0.25f, 1, true, false},
        {downLeft, 0.25f, 2, true, true},   {upLeft, 0.25f, 3, true, true},    {upRight, 1.0f, 0, true, true},
        {upRight, 0.0f, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::render::RadialFillCovers(c.offset, c.amount, c.origin, c.clockwise), c.covered)
            << "offset (" << c.offset.x << ", " << c.offset.y << ") amount " << c.amount << " origin " << c.origin
            << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

// ---- the user interface as quads ------------------------------------------------------------

struct UiFixture : testing::Test {
    // Declared before the scene that is built from it, so that it is also destroyed after the
    // scene.
    engine::Registry registry;
    std::unique_ptr<engine::Scene> scene;
    // Points at an object in the scene; the fixture does not own it.
    engine::SceneObject* canvas = nullptr;
    // The pointer and overlay state are plain inputs read by Build. A test changes them and builds
    // again.
    engine::render::PointerLook pointer;
    engine::render::OverlayLook overlays;
    /// Half the reference size: one canvas unit is half a pixel.
    glm::vec2 window{540.0f, 960.0f};

    UiFixture()
    {
        // The order matters: the types are registered before the scene is made, and the services
        // are added before the UI service is asked for and told the window size.
        engine::RegisterEngineTypes(registry);
        scene = std::make_unique<engine::Scene>(registry);
        engine::AddEngineServices(*scene);
        scene->Service<engine::UiService>()->SetWindowSize(window);
        canvas = &scene->CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
    }

    /// An element of `size` canvas units centred at `centre` (canvas units).
    engine::SceneObject& Element(const std::string& name, glm::vec2 centre, glm::vec2 size, engine::SceneObject* parent = nullptr)
    {
        engine::SceneObject& o = scene->CreateObject(name, parent != nullptr ? parent : canvas);
        auto& layout = o.AddComponent<engine::RectLayout>();
        // With both anchors at zero the position counts from the canvas's top left corner, y down.
        // An element under another element is anchored to the middle of its parent further down,
        // so a centre of (0, 0) puts it in the parent's middle.
        layout.anchorMin = layout.anchorMax = glm::vec3(0.0f);
        layout.anchoredPosition = glm::vec3(centre, 0.0f);
        layout.size = glm::vec3(size, 0.0f);
        if (parent != nullptr) {
            layout.anchorMin = layout.anchorMax = glm::vec3(0.5f, 0.5f, 0.0f);
        }
        return o;
    }
    engine::Image& ImageOn(engine::SceneObject& o, glm::vec4 colour = glm::vec4(1.0f))
    {
        auto& image = o.AddComponent<engine::Image>();
        image.colour = colour;
        return image;
    }
    engine::render::UiFrame Build()
    {
        engine::render::UiFrame frame;
        // No scene frame is run here, so a build shows the components as they stand at the moment
        // of the call.
        engine::render::BuildUi(scene->Service<engine::UiService>()->Elements(), Font(), pointer, overlays, window, frame);
        return frame;
    }
    /// The single quad an image draws.
    UiQuad OnlyQuad()
    {
        // An EXPECT and not an ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. With no quad at all, an empty one is returned so that the caller does not read
        // past the list.
        auto frame = Build();
        EXPECT_EQ(frame.quads.size(), 1u);
        return frame.quads.empty() ? UiQuad{} : frame.quads[0];
    }
};

using RenderUi = UiFixture;

TEST_F(RenderUi, FillMetersCutTheImageFromTheirOrigin)
{
    // 200 × 100 canvas units at (200, 100): pixels x 50..150, y 25..75.
    engine::Image& image = ImageOn(Element("Bar", {200.0f, 100.0f}, {200.0f, 100.0f}));
    image.SetFillAmount(0.25f);
    UiQuad q = OnlyQuad();
    EXPECT_FLOAT_EQ(q.rect.x, 50.0f);
    EXPECT_FLOAT_EQ(q.rect.z, 100.0f);
    // rect is x, y, width and height, while clip is left, top, right and bottom. The rectangle
    // keeps its full 100 pixels and the clip does the cutting: 50 + 0.25 × 100 = 75.
    EXPECT_FLOAT_EQ(q.clip.z, 75.0f) << "horizontal from the left";
    image.fillOrigin = 1;
    EXPECT_FLOAT_EQ(OnlyQuad().clip.x, 125.0f) << "horizontal from the right";
    image.fillMethod = "vertical";
    image.fillOrigin = 0;
    // The bottom edge is at 75 and a quarter of the 50 pixels of height is 12.5, so the clip
    // starts at 62.5. From the top it ends at 25 + 12.5 = 37.5.
    EXPECT_FLOAT_EQ(OnlyQuad().clip.y, 62.5f) << "vertical from the bottom";
    image.fillOrigin = 1;
    EXPECT_FLOAT_EQ(OnlyQuad().clip.w, 37.5f) << "vertical from the top";
    image.fillMethod = "radial";
    image.fillOrigin = 2;
    image.fillClockwise = false;
    q = OnlyQuad();
    // A radial fill is not cut by the clip. The quad carries the amount, the origin and the
    // direction instead, with 0 for counter-clockwise.
    EXPECT_EQ(q.radial, glm::vec4(0.25f, 2.0f, 0.0f, 0.0f));
    image.SetFillAmount(1.0f);
    // A negative amount marks a quad without a radial cut, which keeps a full meter apart from one
    // that is filled to some share.
    EXPECT_LT(OnlyQuad().radial.x, 0.0f) << "a full meter is not cut";
    image.SetFillAmount(0.0f);
    EXPECT_TRUE(Build().quads.empty());
}

TEST_F(RenderUi, ShapesRoundTheirCorners)
{
    engine::Image& image = ImageOn(Element("Panel", {300.0f, 300.0f}, {400.0f, 200.0f}));
    EXPECT_EQ(OnlyQuad().shape.y, 0.0f);
    image.shape = "rounded";
    image.cornerRadius = 40.0f;
    // shape.y holds the corner radius in pixels: 40 canvas units at a scale of 0.5 give 20.
    EXPECT_FLOAT_EQ(OnlyQuad().shape.y, 20.0f) << "canvas units times the scale";
    image.shape = "circle";
    EXPECT_FLOAT_EQ(OnlyQuad().shape.y, 50.0f) << "half the smaller side";
    image.shape = "rect";
    image.sliced = true;
    image.border = 60.0f;
    image.pixelsPerUnitMultiplier = 2.0f;
    // The drawn border is the border divided by the multiplier, then scaled to pixels: 60 / 2 ×
    // 0.5 = 15.
    EXPECT_FLOAT_EQ(OnlyQuad().shape.y, 15.0f) << "the drawn border";
}

TEST_F(RenderUi, GlowSlicesDrawTheirBorderBandBright)
{
    engine::Image& image = ImageOn(Element("Flash", {300.0f, 300.0f}, {400.0f, 200.0f}), glm::vec4(1.0f, 1.0f, 1.0f, 0.8f));
    image.sliced = true;
    image.sprite = "glow";
    image.border = 60.0f;
    image.pixelsPerUnitMultiplier = 2.0f;
    auto frame = Build();
    ASSERT_EQ(frame.quads.size(), 5u) << "the middle and four sides of the band";
    // The element spans 50..250 by 100..200 window pixels; the band is 30 canvas units, 15 pixels.
    EXPECT_EQ(frame.quads[0].rect, glm::vec4(65.0f, 115.0f, 170.0f, 70.0f));
    // The middle is drawn at 0.55 of the image's opacity, the band at the full opacity.
    EXPECT_FLOAT_EQ(frame.quads[0].colour.a, 0.8f * 0.55f);
    float bandArea = 0.0f;
    for (size_t i = 1; i < frame.quads.size(); ++i) {
        EXPECT_FLOAT_EQ(frame.quads[i].colour.a, 0.8f);
        bandArea += frame.quads[i].rect.z * frame.quads[i].rect.w;
    }
    // The band is 20000 - 11900 = 8100 square pixels. Four full-length sides would count each 15
    // by 15 corner twice and come out 900 too large.
    EXPECT_FLOAT_EQ(bandArea, 200.0f * 100.0f - 170.0f * 70.0f) << "the sides cover the band once";

    image.pixelsPerUnitMultiplier = 3.0f;
    EXPECT_EQ(Build().quads[0].rect, glm::vec4(60.0f, 110.0f, 180.0f, 80.0f)) << "a larger factor draws a thinner band";
    image.colour.a = 1.02f;
    EXPECT_FLOAT_EQ(Build().quads[1].colour.a, 1.0f) << "an opacity just over 1 is drawn as 1";
}

TEST_F(RenderUi, ButtonsGreyWhenNotInteractableAndSinkWhenHeld)
{
    engine::SceneObject& o = Element("Play", {400.0f, 400.0f}, {300.0f, 120.0f});
    ImageOn(o, glm::vec4(0.2f, 0.7f, 0.3f, 1.0f));
    auto& label = Element("Label", {0.0f, 0.0f}, {300.0f, 120.0f}, &o).AddComponent<engine::Text>();
    label.text = "GO";
    label.colour = glm::vec4(1.0f, 0.9f, 0.0f, 1.0f);
    auto& button = o.AddComponent<engine::Button>();

    auto frame = Build();
    // The button's own image comes first and its child's glyphs after it. This is a copy, because
    // frame is built again below.
    const UiQuad normal = frame.quads.at(0);
    EXPECT_EQ(normal.colour, glm::vec4(0.2f, 0.7f, 0.3f, 1.0f));
    EXPECT_EQ(frame.quads.at(1).colour, label.colour);

    button.SetInteractable(false);
    frame = Build();
    const glm::vec4 grey = frame.quads.at(0).colour;
    // The gap between green and red stands for how colourful the button is. It is 0.5 at first and
    // must fall below 0.25.
    EXPECT_LT(grey.g - grey.r, (0.7f - 0.2f) * 0.5f) << "less colourful";
    EXPECT_LT(grey.a, 0.7f);
    const glm::vec4 greyLabel = frame.quads.at(1).colour;
    EXPECT_LT(greyLabel.r - greyLabel.b, 0.5f) << "the label greys with its button";

    button.SetInteractable(true);
    // The pressed look asks for all three: a held pointer, this button as the one pressed, and a
    // position inside its rectangle, which is 125 to 275 by 170 to 230 pixels.
    pointer.held = true;
    pointer.pressedButton = o.Ref();
    pointer.position = glm::vec2(200.0f, 200.0f); // the button's centre in pixels
    frame = Build();
    const UiQuad pressed = frame.quads.at(0);
    EXPECT_LT(pressed.colour.g, normal.colour.g);
    EXPECT_LT(pressed.rect.z, normal.rect.z);
    // The centre stays put, so the button shrinks around its middle and not towards a corner.
    EXPECT_NEAR(pressed.rect.x + pressed.rect.z * 0.5f, normal.rect.x + normal.rect.z * 0.5f, 1e-3f);

    pointer.position = glm::vec2(10.0f, 10.0f); // dragged off: it springs back
    EXPECT_EQ(Build().quads.at(0).rect, normal.rect);
}

TEST_F(RenderUi, TextAlignsInItsRect)
{
    auto& text = Element("Label", {400.0f, 400.0f}, {600.0f, 100.0f}).AddComponent<engine::Text>();
    text.text = "Level 12";
    text.fontSize = 60.0f;
    // The tolerance for the edges: glyph quads include the atlas padding, which shrinks from the
    // bake size to the 30 pixels that a font size of 60 gives here, and 3 pixels of slack are
    // added.
    const float pad = FontAtlas::kPadding * (30.0f / FontAtlas::kBakeSize) + 3.0f;
    // The rect spans pixels x 50..350, y 175..225.
    text.alignment = "left";
    auto frame = Build();
    ASSERT_EQ(frame.quads.size(), 7u) << "one quad per glyph, none for the space";
    EXPECT_NEAR(frame.quads.front().rect.x, 50.0f, pad);
    text.alignment = "right";
    frame = Build();
    EXPECT_NEAR(frame.quads.back().rect.x + frame.quads.back().rect.z, 350.0f, pad);
    text.alignment = "centre";
    frame = Build();
    const float left = frame.quads.front().rect.x, right = frame.quads.back().rect.x + frame.quads.back().rect.z;
    EXPECT_NEAR((left + right) * 0.5f, 200.0f, pad);
    for (const UiQuad& q : frame.quads) {
        EXPECT_EQ(q.shape.x, static_cast<float>(QuadMode::Glyph));
        EXPECT_GT(q.rect.y, 175.0f - 20.0f);
        EXPECT_LT(q.rect.y + q.rect.w, 225.0f + 20.0f);
    }
}

TEST_F(RenderUi, KnownSpritesDrawTheirIcon)
{
    engine::Image& image = ImageOn(Element("Coin", {100.0f, 100.0f}, {80.0f, 80.0f}), glm::vec4(1.0f, 0.8f, 0.2f, 1.0f));
    image.sprite = "icon_coin";
    UiQuad q = OnlyQuad();
    EXPECT_EQ(q.shape.x, static_cast<float>(QuadMode::Glyph));
    EXPECT_EQ(q.colour, image.colour);
    // A name with no known icon falls back to a plain shape, so the image is still drawn.
    image.sprite = "portrait_of_the_general";
    EXPECT_EQ(OnlyQuad().shape.x, static_cast<float>(QuadMode::Shape));
    EXPECT_EQ(engine::render::IconFor("Energy"), U'\u26A1');
    EXPECT_EQ(engine::render::IconFor("btn_close"), U'\u2715');
    EXPECT_EQ(engine::render::IconFor("background"), 0u);
    // The upgrade panel's shield and armour read as what they do, not as a
    // heal (a plus) or a tick; the font has both.
    for (const char* sprite : {"shield", "armour"}) {
        const char32_t icon = engine::render::IconFor(sprite);
        EXPECT_NE(icon, engine::render::IconFor("plus")) << sprite;
        EXPECT_NE(icon, engine::render::IconFor("check")) << sprite;
        EXPECT_NE(Font().Find(icon), nullptr) << sprite;
    }
}

TEST(RenderFont, HasTheBossPointersEightArrows)
{
    for (const glm::vec2 d : {glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1), glm::vec2(-1, 1), glm::vec2(-1, 0),
                              glm::vec2(-1, -1), glm::vec2(0, -1), glm::vec2(1, -1)}) {
        const std::u32string arrow = engine::render::DecodeUtf8(std::string(game::BossPointer::ArrowFor(d)));
        // An ASSERT, because the next line reads arrow[0].
        ASSERT_EQ(arrow.size(), 1u);
        EXPECT_NE(Font().Find(arrow[0]), nullptr) << static_cast<uint32_t>(arrow[0]);
    }
}

TEST_F(RenderUi, TheJoystickKnobFollowsTheStick)
{
    // There is no Image on this object, so the joystick draws its own base and ring besides the
    // knob. Its centre is at 540 × 0.5 = 270 pixels.
    Element("Stick", {540.0f, 1500.0f}, {400.0f, 400.0f}).AddComponent<engine::Joystick>();
    auto knobX = [&] {
        auto frame = Build();
        EXPECT_EQ(frame.quads.size(), 4u) << "base, ring, the knob's rim and the knob";
        return frame.quads.back().rect.x + frame.quads.back().rect.z * 0.5f;
    };
    EXPECT_NEAR(knobX(), 270.0f, 1e-3f);
    scene->Service<engine::InputService>()->SetJoystick({1.0f, 0.0f});
    // The input is set before the frame runs, and the knob is looked at after it.
    scene->Frame(1.0f / 60.0f);
    EXPECT_GT(knobX(), 270.0f + 50.0f);
}

TEST_F(RenderUi, AFloatingStickIsTheOnlyStickOnScreen)
{
    engine::SceneObject& stick = Element("Stick", {540.0f, 1500.0f}, {400.0f, 400.0f});
    ImageOn(stick, glm::vec4(1.0f, 1.0f, 1.0f, 0.2f));
    stick.AddComponent<engine::Joystick>();
    EXPECT_EQ(Build().quads.size(), 3u) << "the stick's picture, the knob's rim and the knob";
    // Given in window pixels, unlike the elements: the second point is where the knob is expected,
    // at x 260.
    pointer.floatingStick = engine::render::FloatingStick{{200.0f, 800.0f}, {260.0f, 800.0f}, 75.0f};
    const auto frame = Build();
    ASSERT_EQ(frame.quads.size(), 5u) << "only the floating stick: base, its rings, the knob's rim and the knob";
    EXPECT_NEAR(frame.quads.back().rect.x + frame.quads.back().rect.z * 0.5f, 260.0f, 1e-3f);
}

TEST(RenderOverlays, NotesAndStatisticsStayClearOfTheTopBarAndTheTitle)
{
    // The battle's top bar and the menu's title take the top 400 of the
    // 1080 x 1920 layout; the stick area starts at 1400.
    for (const glm::vec2 window : {glm::vec2(540.0f, 960.0f), glm::vec2(1280.0f, 720.0f), glm::vec2(1080.0f, 2400.0f)}) {
        const engine::render::OverlayLayout l = engine::render::LayoutOverlays(window);
        const float s = std::min(window.x / 1080.0f, window.y / 1920.0f);
        const float layoutTop = (window.y - 1920.0f * s) * 0.5f;
        // In the 1080 by 2400 window the scale is 1 and the layout is centred with 240 pixels
        // above it, so the note must start below 400 + 240 = 640.
        EXPECT_GT(l.notice.min.y, 400.0f * s + std::max(layoutTop, 0.0f)) << window.x << " x " << window.y;
        EXPECT_LE(l.notice.max.y, l.stats.min.y) << "the note stays above the statistics";
        EXPECT_LE(l.stats.max.y, window.y);
        EXPECT_GT(l.notice.Size().y, 100.0f * s);
    }
}

TEST_F(RenderUi, TheTestAdvertCoversTheScreen)
{
    ImageOn(Element("Panel", {300.0f, 300.0f}, {400.0f, 200.0f}));
    engine::AdOverlay ad;
    ad.visible = true;
    ad.secondsLeft = 3.2f;
    // The overlays hold a pointer to the advert, so the change to closeShown below needs no second
    // assignment, and the advert must outlive the builds.
    overlays.advert = &ad;
    auto frame = Build();
    ASSERT_GT(frame.quads.size(), 3u);
    // The panel is quad 0. Finding the cover right after it shows that the advert is drawn over
    // the interface.
    const UiQuad& cover = frame.quads.at(1);
    EXPECT_EQ(cover.rect, glm::vec4(0.0f, 0.0f, window.x, window.y));
    EXPECT_GT(cover.colour.a, 0.9f);
    const size_t withoutClose = frame.quads.size();

    ad.closeShown = true;
    frame = Build();
    const engine::Rect close = engine::render::LayoutOverlays(window).advertClose;
    bool found = false;
    for (const UiQuad& q : frame.quads) {
        // The corners are compared exactly: the control must be drawn at the very place the shared
        // layout gives, without rounding or an offset of its own.
        found = found || (q.rect.x == close.min.x && q.rect.y == close.min.y);
    }
    EXPECT_TRUE(found) << "the close control sits where clicks look for it";
    EXPECT_GT(frame.quads.size(), withoutClose);
}

} // namespace
