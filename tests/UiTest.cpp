/*
 * Builds a canvas in a real scene and checks the path from layout to action: anchors become window
 * rects, a point finds the topmost element, and a click runs the handlers and the button bindings,
 * which call operations by name. The fixture registers the types, makes the scene, adds the
 * services and then creates the canvas, each step relying on the one before. Positions are in
 * window pixels with y growing downwards. Button tests add an object that records calls and a
 * screen that bindings switch on and off, so both the effect of a click and its order can be read
 * afterwards.
 */
#include "platform/Engine.h"
#include "platform/log/Log.h"
#include "platform/math/Math.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// Records what its operations were called with, and whether `watched` was
/// active at that moment (to see the order of bindings).
class Recorder : public Component {
public:
    std::vector<std::string> calls;
    ObjectRef watched;

    // The suffix is "+" while the watched object is active, and "-" when it is inactive or the
    // reference is empty.
    void Note(std::string text) { calls.push_back(text + (watched && watched->ActiveSelf() ? "+" : "-")); }
    void Add(int n) { calls.push_back("add " + std::to_string(n)); }
    void Scale(float f) { calls.push_back("scale " + std::to_string(f)); }
    void Ping() { calls.push_back("ping"); }

    // The operations take a string, an int, a float and nothing, so bindings can be tested against
    // each kind of argument. A binding finds them under these names.
    static void Describe(TypeBuilder<Recorder>& t)
    {
        t.Operation("Note", &Recorder::Note).Operation("Add", &Recorder::Add).Operation("Scale", &Recorder::Scale);
        t.Operation("Ping", &Recorder::Ping);
    }
};

/// Counts the pointer clicks its element hears.
class ClickCounter : public Component, public PointerClickHandler {
public:
    int clicks = 0;
    void PointerClick() override { ++clicks; }
};

// The scene is declared after the registry it is built from, so it is also destroyed before it.
struct UiFixture : ::testing::Test {
    Registry registry;
    std::unique_ptr<Scene> scene;
    UiService* ui = nullptr;
    SceneObject* canvas = nullptr;

    UiFixture()
    {
        // Types are registered before the scene is made, and its services are added before one is
        // asked for.
        RegisterPresentationTypes(registry);
        registry.Add<Recorder>("Recorder");
        registry.Add<ClickCounter>("ClickCounter");
        scene = std::make_unique<Scene>(registry);
        AddPresentationServices(*scene);
        ui = scene->Service<UiService>();
        // Tests that set no window size count on 1080 x 1920, with its centre at (540, 960).
        canvas = &scene->CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }

    /// An element under `parent` (the canvas by default) placed by its anchors.
    SceneObject& Element(const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
                         glm::vec2 size, SceneObject* parent = nullptr)
    {
        SceneObject& o = scene->CreateObject(name, parent != nullptr ? parent : canvas);
        RectLayout& r = o.AddComponent<RectLayout>();
        // The layout keeps anchors and pivot as three components; only x and y matter here, so z
        // is 0.
        r.anchorMin = glm::vec3(anchorMin, 0.0f);
        r.anchorMax = glm::vec3(anchorMax, 0.0f);
        r.pivot = glm::vec3(pivot, 0.0f);
        r.SetAnchoredPosition(position);
        // The size is added to the span between the anchors. With equal anchors it is the
        // element's own size; stretched across 1080, a size of -40 gives 1040.
        r.SetSize(size);
        return o;
    }
    // Anchors, pivot and offset all point at the parent's middle: 300 x 120 on the default window
    // covers (390, 900) to (690, 1020).
    SceneObject& Centred(const char* name, glm::vec2 size, SceneObject* parent = nullptr)
    {
        return Element(name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, size, parent);
    }
};

// Scaled rects carry float rounding, so edges may differ by a thousandth of a pixel.
void ExpectRect(const Rect& actual, glm::vec2 min, glm::vec2 max)
{
    constexpr float kTolerance = 1e-3f;
    EXPECT_NEAR(actual.min.x, min.x, kTolerance);
    EXPECT_NEAR(actual.min.y, min.y, kTolerance);
    EXPECT_NEAR(actual.max.x, max.x, kTolerance);
    EXPECT_NEAR(actual.max.y, max.y, kTolerance);
}

// ---- rect layout --------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, position, size;
    // Expected rects: on the reference window 1080 x 1920 (scale 1) and on a
    // landscape window 1920 x 1080 (scale min(1920/1080, 1080/1920) = 0.5625).
    Rect portrait, landscape;
};

class RectLayoutTable : public UiFixture, public ::testing::WithParamInterface<LayoutCase> {};

// Anchors follow the window, while offsets and sizes follow the canvas scale. For
// BottomRightCorner in landscape the right edge is 1920 - 20 * 0.5625 = 1908.75, and the left edge
// lies 200 * 0.5625 = 112.5 before it, at 1796.25.
TEST_P(RectLayoutTable, PlacesElementAtBothWindowShapes)
{
    const LayoutCase& c = GetParam();
    SceneObject& e = Element(c.name, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
    const RectLayout& layout = *e.GetComponent<RectLayout>();

    ui->SetWindowSize({1080.0f, 1920.0f});
    ExpectRect(layout.ScreenRect(), c.portrait.min, c.portrait.max);

    // The same element is measured again with no rebuild between, so its rect must follow the new
    // window size.
    ui->SetWindowSize({1920.0f, 1080.0f});
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->Scale(), 0.5625f);
    ExpectRect(layout.ScreenRect(), c.landscape.min, c.landscape.max);
}

INSTANTIATE_TEST_SUITE_P(
    Ui, RectLayoutTable,
    ::testing::Values(
        LayoutCase{"TopLeftCorner", {0, 0}, {0, 0}, {0, 0}, {20, 30}, {200, 100},
                   {{20, 30}, {220, 130}}, {{11.25f, 16.875f}, {123.75f, 73.125f}}},
        LayoutCase{"BottomRightCorner", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100},
                   {{860, 1790}, {1060, 1890}}, {{1796.25f, 1006.875f}, {1908.75f, 1063.125f}}},
        LayoutCase{"Centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 200},
                   {{390, 860}, {690, 1060}}, {{875.625f, 483.75f}, {1044.375f, 596.25f}}},
        LayoutCase{"CentreOffsetDown", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 400}, {300, 200},
                   {{390, 1260}, {690, 1460}}, {{875.625f, 708.75f}, {1044.375f, 821.25f}}},
        LayoutCase{"StretchedFull", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0},
                   {{0, 0}, {1080, 1920}}, {{0, 0}, {1920, 1080}}},
        LayoutCase{"StretchedWithMargin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40},
                   {{20, 20}, {1060, 1900}}, {{11.25f, 11.25f}, {1908.75f, 1068.75f}}},
        LayoutCase{"TopBar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 120},
                   {{0, 0}, {1080, 120}}, {{0, 0}, {1920, 67.5f}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

TEST_F(UiFixture, NestedElementFollowsItsParentThroughPlainObjects)
{
    SceneObject& panel = Element("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    // An object without a layout passes its parent's rect on.
    SceneObject& group = scene->CreateObject("Group", &panel);
    SceneObject& icon = Element("Icon", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50}, &group);

    // The panel covers (340, 760) to (740, 1160). The icon hangs from its lower right corner, 10
    // further in, so it ends at (730, 1150) and starts 50 before that.
    ExpectRect(icon.GetComponent<RectLayout>()->ScreenRect(), {680, 1100}, {730, 1150});
    ui->SetWindowSize({540.0f, 960.0f}); // half the reference: everything halves
    ExpectRect(icon.GetComponent<RectLayout>()->ScreenRect(), {340, 550}, {365, 575});

    // The local scale scales the element about its pivot, and its children with it.
    ui->SetWindowSize({1080.0f, 1920.0f});
    panel.GetTransform().SetLocalScale(glm::vec3(2.0f));
    ExpectRect(panel.GetComponent<RectLayout>()->ScreenRect(), {140, 560}, {940, 1360});
    // The parent's scale doubles the icon's offset and size as well: 940 - 20 = 920 on the right,
    // and 100 less on the left.
    ExpectRect(icon.GetComponent<RectLayout>()->ScreenRect(), {820, 1240}, {920, 1340});
}

// The rect of a rolled element stays upright, and the turn is kept beside it; Turned takes a point
// of the upright layout to where it appears on screen.
TEST_F(UiFixture, ARolledElementTurnsAboutItsPivotAndItsChildrenTurnWithIt)
{
    // A wheel in the middle of the window with a sector label at its top edge.
    SceneObject& wheel = Centred("Wheel", {400, 400});
    SceneObject& label = Element("Label", {0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0, 0}, {40, 40}, &wheel);
    SceneObject& plain = scene->CreateObject("Plain", &label);
    // Asks for the list again on each call, so a roll set since the last call is seen. An object
    // that is not listed fails the test but still returns an empty element, so the remaining
    // checks run.
    auto find = [&](const SceneObject& object) {
        for (const UiElement& e : ui->Elements()) {
            if (e.object == &object) {
                return e;
            }
        }
        ADD_FAILURE() << object.Name() << " is not listed";
        return UiElement{};
    };
    auto expectNear = [](glm::vec2 a, glm::vec2 b) {
        EXPECT_NEAR(a.x, b.x, 1e-2f);
        EXPECT_NEAR(a.y, b.y, 1e-2f);
    };
    // The middle of the wheel's top edge, where the label's pivot lies: 200 above the centre at
    // (540, 960).
    const glm::vec2 top(540.0f, 760.0f);
    expectNear(find(label).Turned(top), top);

    // A roll of 90 degrees turns anticlockwise on screen: the top goes to the left.
    wheel.GetTransform().SetLocalRotation(RollRotation(90.0f));
    expectNear(find(wheel).Turned({540.0f, 960.0f}), {540.0f, 960.0f});
    // 200 above the centre becomes 200 to its left, at (340, 960).
    expectNear(find(label).Turned(top), {340.0f, 960.0f});
    // An object without a layout is listed too and turns with the label above it.
    expectNear(find(plain).Turned(top), {340.0f, 960.0f});
    EXPECT_FLOAT_EQ(find(label).turn, 90.0f);
    ExpectRect(find(label).rect, {520, 740}, {560, 780}); // layout stays unturned

    // The label's own roll adds to the wheel's, about the label's pivot.
    label.GetTransform().SetLocalRotation(RollRotation(-30.0f));
    // 90 from the wheel and -30 from the label add up to 60.
    EXPECT_NEAR(find(label).turn, 60.0f, 1e-3f);
    // The label's own roll leaves its pivot in place, so this point is where the wheel alone had
    // put it.
    expectNear(find(label).Turned(top), {340.0f, 960.0f});
    // 20 to the right of the pivot, turned by 60 degrees, becomes (10, -17.3). The sine is
    // subtracted because y grows downwards.
    expectNear(find(label).Turned(top + glm::vec2(20.0f, 0.0f)),
               glm::vec2(340.0f, 960.0f) + glm::vec2(20.0f * std::cos(glm::radians(60.0f)), -20.0f * std::sin(glm::radians(60.0f))));
}

// ---- hit testing ------------------------------------------------------------------------------

TEST_F(UiFixture, HitTestPicksTopmostActiveElement)
{
    // Covers the whole window and comes first, so siblings created later lie above it.
    SceneObject& background = Element("Background", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    background.AddComponent<Image>();
    SceneObject& lower = Centred("Lower", {400, 400});
    lower.AddComponent<Button>();
    SceneObject& upper = Centred("Upper", {200, 200});
    upper.AddComponent<Button>();
    // A label on top lets clicks through; an inactive button on top, or one
    // under an inactive parent, is not there at all.
    SceneObject& label = Centred("Label", {1000, 1000});
    label.AddComponent<Text>().text = "hello";
    SceneObject& hidden = Centred("Hidden", {1000, 1000});
    hidden.AddComponent<Button>();
    hidden.SetActive(false);
    SceneObject& closedPanel = Centred("ClosedPanel", {1000, 1000});
    SceneObject& inClosedPanel = Centred("InClosedPanel", {1000, 1000}, &closedPanel);
    inClosedPanel.AddComponent<Button>();
    closedPanel.SetActive(false);

    const glm::vec2 centre{540.0f, 960.0f};
    // Lower reaches from x 340 to 740 and Upper from 440 to 640, so 690 is in Lower alone.
    const glm::vec2 inLowerOnly{540.0f + 150.0f, 960.0f};
    const glm::vec2 outside{50.0f, 50.0f};

    EXPECT_EQ(ui->HitTest(centre), &upper);
    EXPECT_EQ(ui->HitTest(inLowerOnly), &lower);
    EXPECT_EQ(ui->HitTest(outside), &background);

    upper.SetActive(false);
    EXPECT_EQ(ui->HitTest(centre), &lower);

    closedPanel.SetActive(true);
    // The panel was created last, so once it is active its child lies above the buttons.
    EXPECT_EQ(ui->HitTest(centre), &inClosedPanel);

    closedPanel.SetActive(false);
    // An image that is no raycast target lets the point through, and nothing else lies there.
    background.GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(ui->HitTest(outside), nullptr);

    // A later canvas with a lower sort order lies below the first one.
    SceneObject& under = scene->CreateObject("UnderCanvas");
    under.AddComponent<Canvas>().sortOrder = -1;
    // Larger than the window, so the sort order alone decides whether it takes the hit.
    Centred("Cover", {2000, 2000}, &under).AddComponent<Button>();
    EXPECT_EQ(ui->HitTest(centre), &lower);
    // No frame runs between this change and the next hit test, so the new order has to count at
    // once.
    under.GetComponent<Canvas>()->sortOrder = 1;
    EXPECT_EQ(ui->HitTest(centre)->Name(), "Cover");
}

// Follows a click from the element that was hit up to the nearest object with a click handler, and
// checks that both handlers on that object hear it.
TEST_F(UiFixture, ClickGoesToNearestHandlerAndEveryHandlerOfThatObject)
{
    SceneObject& buttonObject = Centred("Button", {400, 200});
    Button& button = buttonObject.AddComponent<Button>();
    ClickCounter& counter = buttonObject.AddComponent<ClickCounter>();
    SceneObject& recorderObject = scene->CreateObject("Recorder");
    Recorder& recorder = recorderObject.AddComponent<Recorder>();
    button.AddBinding(recorderObject.Ref(), "Recorder.Ping");
    // An icon inside the button takes the hit and hands the click up.
    Centred("Icon", {50, 50}, &buttonObject).AddComponent<Image>();

    // Returns the object that handled the click, not the icon that was hit.
    EXPECT_EQ(ui->Click({540.0f, 960.0f}), &buttonObject);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"ping"});
    EXPECT_EQ(counter.clicks, 1);

    // A non-interactable button runs nothing, but the element was still clicked.
    button.SetInteractable(false);
    EXPECT_TRUE(ui->ClickObject(buttonObject));
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(counter.clicks, 2);

    // The canvas itself is no target, so a point beside the button finds nothing.
    EXPECT_EQ(ui->Click({5.0f, 5.0f}), nullptr);
    buttonObject.SetActive(false);
    // A hidden object refuses a direct click too, and the count stays at 2.
    EXPECT_FALSE(ui->ClickObject(buttonObject));
    EXPECT_EQ(counter.clicks, 2);
}

// ---- images -------------------------------------------------------------------------------------

struct FillCase {
    float set;
    float expected;
};

class FillAmountTable : public UiFixture, public ::testing::WithParamInterface<FillCase> {};

// Takes the same number through the setter and through the registry field, because content does
// not go through the C++ call and could otherwise store an amount out of range.
TEST_P(FillAmountTable, ClampsWhenSetFromCodeAndFromContent)
{
    Image& image = scene->CreateObject("Bar").AddComponent<Image>();
    image.SetFillAmount(GetParam().set);
    EXPECT_EQ(image.FillAmount(), GetParam().expected);

    // Content and automation set it through the registry: clamped the same way,
    // and the field reads the stored amount back.
    Image& other = scene->CreateObject("Bar2").AddComponent<Image>();
    const FieldInfo* field = registry.Find<Image>()->Field("fillAmount");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->type.kind, FieldKind::Float);
    // Setting succeeds even for 1.7 or NaN: the value is brought into range, not refused.
    ASSERT_TRUE(field->set(other, FieldValue(GetParam().set)));
    EXPECT_EQ(other.FillAmount(), GetParam().expected);
    ASSERT_NE(field->get(other).As<float>(), nullptr);
    EXPECT_EQ(*field->get(other).As<float>(), GetParam().expected);
}

// NaN gets its own row because comparisons with it are false, so a plain clamp can let it through;
// the expected result is 0.
INSTANTIATE_TEST_SUITE_P(Ui, FillAmountTable,
                         ::testing::Values(FillCase{1.7f, 1.0f}, FillCase{-0.2f, 0.0f}, FillCase{0.35f, 0.35f},
                                           FillCase{1.0f, 1.0f}, FillCase{0.0f, 0.0f},
                                           FillCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

TEST_F(UiFixture, ImageColourIsTweenableAndBorderFollowsMultiplier)
{
    Image& image = scene->CreateObject("Flash").AddComponent<Image>();
    image.SetColour({1, 1, 1, 1});
    // The image is handed to the tween directly as its colour target.
    scene->Service<TweenRunner>()->Colour(image, {1, 1, 1, 0}, 1.0f);
    for (int i = 0; i < 30; ++i) {
        scene->Frame(1.0f / 60.0f);
    }
    // 30 frames are half of the second, so alpha is half way from 1 to 0. The tolerance is a
    // little over one frame's step of 1/60.
    EXPECT_NEAR(image.GetColour().a, 0.5f, 0.02f);

    image.border = 60.0f;
    image.pixelsPerUnitMultiplier = 30.0f;
    // The border is divided by the multiplier: 60 / 30 = 2.
    EXPECT_FLOAT_EQ(image.DrawnBorder(), 2.0f);
    image.pixelsPerUnitMultiplier = 0.0f;
    // A multiplier of 0 draws no border, where a plain division would give infinity.
    EXPECT_FLOAT_EQ(image.DrawnBorder(), 0.0f);
}

// ---- buttons ---------------------------------------------------------------------------------

struct ButtonFixture : UiFixture {
    // The button sits in the middle of the canvas, so a click at (540, 960) reaches it. The
    // recorder and the screen are separate objects that bindings aim at.
    SceneObject* buttonObject = nullptr;
    Button* button = nullptr;
    SceneObject* recorderObject = nullptr;
    Recorder* recorder = nullptr;
    SceneObject* screen = nullptr;

    ButtonFixture()
    {
        buttonObject = &Centred("Button", {300, 120});
        button = &buttonObject->AddComponent<Button>();
        recorderObject = &scene->CreateObject("Manager");
        recorder = &recorderObject->AddComponent<Recorder>();
        screen = &scene->CreateObject("Screen");
        // Lets Note record whether the screen was on at the moment of the call.
        recorder->watched = screen->Ref();
    }
};

// The screen ends up active as it began, so its final state says nothing about order. The notes
// do: "first+" ran before it was switched off and "last-" after.
TEST_F(ButtonFixture, BindingsRunInOrder)
{
    button->AddBinding(recorderObject->Ref(), "Recorder.Note", "first");
    button->AddBinding(screen->Ref(), "SetActive", "false");
    button->AddBinding(recorderObject->Ref(), "Recorder.Add", "5");
    // The name works without the type in front as well.
    button->AddBinding(recorderObject->Ref(), "Note", "last");
    button->AddBinding(screen->Ref(), "SetActive", "true");

    EXPECT_TRUE(button->Click());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"first+", "add 5", "last-"}));
    EXPECT_TRUE(screen->ActiveSelf());
    EXPECT_TRUE(button->Problems().empty());
}

// Fills the binding through the registry fields, as three lists matched by index: the first target
// gets Recorder.Scale with 2.5, the second gets SetActive with false.
TEST_F(ButtonFixture, BindingsSetFromContentFieldsRun)
{
    const TypeInfo* type = registry.Find("Button");
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->Field("targets")->set(*button, FieldValue(FieldList{recorderObject->Ref(), screen->Ref()})));
    ASSERT_TRUE(type->Field("operations")->set(*button, FieldValue(FieldList{std::string("Recorder.Scale"),
                                                                             std::string("SetActive")})));
    ASSERT_TRUE(type->Field("arguments")->set(*button, FieldValue(FieldList{std::string("2.5"), std::string("false")})));
    ASSERT_TRUE(type->Field("interactable")->set(*button, FieldValue(true)));

    EXPECT_TRUE(ui->Click({540.0f, 960.0f}) != nullptr);
    // The recorder formats floats with std::to_string, so the expected text is built the same way.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"scale " + std::to_string(2.5f)});
    EXPECT_FALSE(screen->ActiveSelf());
}

struct SilentCase {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*prepare)(ButtonFixture&);
};

class SilentButtonTable : public ButtonFixture, public ::testing::WithParamInterface<SilentCase> {};

// Both bindings would work, so the silence comes from the prepared state alone. It is checked for
// a direct click and for one through the window.
TEST_P(SilentButtonTable, DoesNothing)
{
    button->AddBinding(recorderObject->Ref(), "Recorder.Ping");
    button->AddBinding(screen->Ref(), "SetActive", "false");
    GetParam().prepare(*this);

    EXPECT_FALSE(button->Click());
    // The result is not checked because it differs between cases: a button that is not
    // interactable still counts as clicked.
    ui->Click({540.0f, 960.0f});
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(screen->ActiveSelf());
}

// With the canvas hidden the button is still active itself, so its parents have to be looked at as
// well.
INSTANTIATE_TEST_SUITE_P(
    Ui, SilentButtonTable,
    ::testing::Values(SilentCase{"NotInteractable", [](ButtonFixture& f) { f.button->SetInteractable(false); }},
                      SilentCase{"ObjectHidden", [](ButtonFixture& f) { f.buttonObject->SetActive(false); }},
                      SilentCase{"CanvasHidden", [](ButtonFixture& f) { f.canvas->SetActive(false); }},
                      SilentCase{"ComponentDisabled", [](ButtonFixture& f) { f.button->SetEnabled(false); }}),
    [](const ::testing::TestParamInfo<SilentCase>& p) { return std::string(p.param.name); });

struct ArgumentCase {
    const char* operation;
    const char* argument;
    std::vector<std::string> expected; // empty: the binding is refused
};

class ButtonArgumentTable : public ButtonFixture, public ::testing::WithParamInterface<ArgumentCase> {};

// The operation decides how the text is read: "5" is a number for Add and plain text for Note,
// which gives "5+" because the screen is active.
TEST_P(ButtonArgumentTable, ArgumentIsReadByTheOperationsKind)
{
    const ArgumentCase& c = GetParam();
    button->AddBinding(recorderObject->Ref(), c.operation, c.argument);
    // Opened before the click, because the warning is logged while the bindings run.
    log::ScopedLogCapture capture;

    // The click counts as handled even when its only binding is refused.
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(recorder->calls, c.expected);
    const bool refused = c.expected.empty();
    EXPECT_EQ(button->Problems().size(), refused ? 1u : 0u);
    EXPECT_EQ(capture.Contains(log::Level::Warn, "ui: /Canvas/Button: button binding 0"), refused);
}

// Add refuses a fraction, an empty text and a word, while Ping takes no argument and ignores the
// one given. The last row names a type that the target object does not carry.
INSTANTIATE_TEST_SUITE_P(
    Ui, ButtonArgumentTable,
    ::testing::Values(ArgumentCase{"Recorder.Add", "5", {"add 5"}}, ArgumentCase{"Recorder.Add", "-12", {"add -12"}},
                      ArgumentCase{"Recorder.Add", "5.5", {}}, ArgumentCase{"Recorder.Add", "", {}},
                      ArgumentCase{"Recorder.Add", "five", {}}, ArgumentCase{"Recorder.Note", "5", {"5+"}},
                      ArgumentCase{"Recorder.Ping", "ignored", {"ping"}}, ArgumentCase{"Recorder.Missing", "", {}},
                      ArgumentCase{"Image.SetFillAmount", "1", {}}));

// Bindings are resolved at the click, one by one, so a bad one costs only itself. The first has
// lost its target and the third cannot read "maybe" as a bool; the other two still add 1 and 2.
TEST_F(ButtonFixture, UnresolvedBindingIsSkippedAndTheRestStillRun)
{
    SceneObject& doomed = scene->CreateObject("Doomed");
    button->AddBinding(doomed.Ref(), "SetActive", "false");
    button->AddBinding(recorderObject->Ref(), "Recorder.Add", "1");
    button->AddBinding(screen->Ref(), "SetActive", "maybe");
    button->AddBinding(recorderObject->Ref(), "Recorder.Add", "2");
    scene->Destroy(doomed);
    // Runs a frame so that the destroyed object is gone before the click.
    scene->Frame(1.0f / 60.0f);

    log::ScopedLogCapture capture;
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"add 1", "add 2"}));
    EXPECT_TRUE(capture.Contains(log::Level::Warn, "the target object is gone"));
    // One problem for each skipped binding.
    EXPECT_EQ(button->Problems().size(), 2u);
}

} // namespace
