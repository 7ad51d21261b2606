/*
 * Checks how keys, gamepad axes and pointer events turn into stick input and button clicks, and
 * what a close request dismisses. The device tests call the conversion functions directly. The
 * others build a small scene in RouterFixture, feed window pixels to the InputRouter, run frames,
 * and then read the result back from the services or the scene objects. Tests that read the stick
 * call BeforeFrame ahead of Frame. Advert and store overlays take the pointer ahead of the canvas,
 * and the last group closes things from the top down.
 */
#include "platform/Engine.h"
#include "platform/ads/Ads.h"
#include "platform/effects/Effects.h"
#include "platform/input/Input.h"
#include "platform/purchases/Purchases.h"
#include "platform/render/InputRouter.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <memory>
#include <string>

namespace {

using engine::render::CloseTarget;
using engine::render::InputRouter;

// Opposite keys cancel, and a diagonal is scaled back to length 1 so that it deflects no further
// than a straight direction. Left, right and down together leave (0, -1).
TEST(RenderInputDevices, KeysMakeAUnitStick)
{
    using engine::render::StickKeys;
    struct Case {
        // The flags stand for left, right, up and down in that order, as the cases below show.
        StickKeys keys;
        glm::vec2 stick;
    };
    // One axis of a unit diagonal: 0.7071 squared, taken twice, adds up to 1.
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        {{}, {0.0f, 0.0f}},
        {{false, true, false, false}, {1.0f, 0.0f}},
        {{true, false, false, false}, {-1.0f, 0.0f}},
        {{false, false, true, false}, {0.0f, 1.0f}},
        {{false, false, false, true}, {0.0f, -1.0f}},
        {{false, true, true, false}, {d, d}},
        {{true, true, false, true}, {0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 v = engine::render::KeysToStick(c.keys);
        EXPECT_NEAR(v.x, c.stick.x, 1e-5f);
        EXPECT_NEAR(v.y, c.stick.y, 1e-5f);
    }
}

TEST(RenderInputDevices, TheGamepadStickHasADeadZone)
{
    struct Case {
        glm::vec2 axes; // y down, as the pad reports it
        // Here y points up, so the sign flips: 0.6 down on the pad becomes -0.5.
        glm::vec2 stick;
    };
    const Case cases[] = {
        {{0.1f, 0.1f}, {0.0f, 0.0f}}, {{1.0f, 0.0f}, {1.0f, 0.0f}}, {{0.0f, -1.0f}, {0.0f, 1.0f}},
        {{0.6f, 0.0f}, {0.5f, 0.0f}}, {{0.0f, 0.6f}, {0.0f, -0.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 v = engine::render::GamepadToStick(c.axes, 0.2f);
        EXPECT_NEAR(v.x, c.stick.x, 1e-5f) << c.axes.x << ", " << c.axes.y;
        EXPECT_NEAR(v.y, c.stick.y, 1e-5f) << c.axes.x << ", " << c.axes.y;
    }
}

/// A 540 × 960 window (half the reference size) over a scene with a canvas.
struct RouterFixture : testing::Test {
    // Members are destroyed in reverse order, so the router goes before the scene it was built on,
    // and the scene before its registry. Keep this order.
    engine::Registry registry;
    std::unique_ptr<engine::Scene> scene;
    engine::SceneObject* canvas = nullptr;
    std::unique_ptr<InputRouter> router;

    RouterFixture()
    {
        // The order of these steps matters: the scene is built on a registry that already knows
        // the engine's types, and the services must be added before the UiService can be fetched
        // and given its window size.
        engine::RegisterEngineTypes(registry);
        scene = std::make_unique<engine::Scene>(registry);
        engine::AddEngineServices(*scene);
        scene->Service<engine::UiService>()->SetWindowSize({540.0f, 960.0f});
        canvas = &scene->CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        router = std::make_unique<InputRouter>(*scene);
    }
    engine::InputService& Input() { return *scene->Service<engine::InputService>(); }
    // Relies on the service found under AdService being a TestAdService, because the cast gives
    // null for another type. Store() below has the same precondition.
    engine::TestAdService& Ads() { return *dynamic_cast<engine::TestAdService*>(scene->Service<engine::AdService>()); }
    engine::TestStore& Store() { return *dynamic_cast<engine::TestStore*>(scene->Service<engine::PurchaseService>()); }

    /// An element centred at `centre` canvas units, `size` canvas units big.
    engine::SceneObject& Element(const std::string& name, glm::vec2 centre, glm::vec2 size, engine::SceneObject* parent = nullptr)
    {
        engine::SceneObject& o = scene->CreateObject(name, parent != nullptr ? parent : canvas);
        auto& layout = o.AddComponent<engine::RectLayout>();
        layout.anchorMin = layout.anchorMax = glm::vec3(0.0f);
        layout.anchoredPosition = glm::vec3(centre, 0.0f);
        layout.size = glm::vec3(size, 0.0f);
        return o;
    }
    /// A full-screen panel with a close button, stacked over what is there.
    engine::SceneObject& Screen(const std::string& name)
    {
        engine::SceneObject& panel = Element(name, {540.0f, 960.0f}, {1080.0f, 1920.0f});
        panel.AddComponent<engine::Image>();
        engine::SceneObject& close = Element("Close", {100.0f, 100.0f}, {120.0f, 120.0f}, &panel);
        close.AddComponent<engine::Image>();
        // The panel's own button hides the panel itself and does nothing else, which is what makes
        // it count as a close button in the escape tests.
        close.AddComponent<engine::Button>().AddBinding(panel.Ref(), "SetActive", "false");
        return panel;
    }
    // Runs the scene alone. Tests that need the router's stick passed on must call BeforeFrame
    // themselves first.
    void Frame() { scene->Frame(1.0f / 60.0f); }
    // Takes window pixels, not canvas units. The press gets a frame of its own before the release,
    // and two more frames run afterwards so that the click's effect is there when the caller
    // checks it.
    void Tap(glm::vec2 p)
    {
        router->PointerMove(p);
        router->PointerDown(p);
        Frame();
        router->PointerUp(p);
        Frame();
        Frame();
    }
};

using RenderInputRouter = RouterFixture;

TEST_F(RenderInputRouter, ADragOnOpenGroundSteersTheStick)
{
    // In this window the joystick covers x 195 to 345 and y 775 to 925, so the press at (100, 700)
    // misses it and starts a floating stick instead.
    Element("Stick", {540.0f, 1700.0f}, {300.0f, 300.0f}).AddComponent<engine::Joystick>();
    // The radius is in canvas units, and this window shows them at half size.
    const float radius = engine::render::kFloatingStickRadius * 0.5f;
    router->PointerDown({100.0f, 700.0f}); // lower part, nothing there
    // Two radii away is twice the full deflection: the stick must stop at 1 and the knob one
    // radius from where the press began.
    router->PointerMove({100.0f + 2.0f * radius, 700.0f});
    router->BeforeFrame();
    Frame();
    EXPECT_NEAR(Input().JoystickInput().x, 1.0f, 1e-4f) << "clamped to full deflection";
    ASSERT_TRUE(router->Look().floatingStick.has_value());
    EXPECT_NEAR(router->Look().floatingStick->knob.x, 100.0f + radius, 1e-3f);
    // Measured from the first press, not from the last position: half a radius up gives 0.5.
    // Window y grows downwards, hence the minus.
    router->PointerMove({100.0f, 700.0f - radius * 0.5f});
    router->BeforeFrame();
    Frame();
    EXPECT_NEAR(Input().JoystickInput().y, 0.5f, 1e-4f) << "screen up is stick up";
    EXPECT_TRUE(Input().PointerHeld()) << "tutorials still see the pointer";
    router->PointerUp({100.0f, 700.0f});
    router->BeforeFrame();
    Frame();
    EXPECT_EQ(Input().JoystickInput(), glm::vec2(0.0f));
    EXPECT_FALSE(router->Look().floatingStick.has_value());
}

// A floating stick needs both a joystick in the scene and a press low enough. The first press uses
// the spot that works in the drag test, so the absent joystick is the sole difference.
TEST_F(RenderInputRouter, NoFloatingStickUpHighOrWithoutAJoystick)
{
    router->PointerDown({100.0f, 700.0f});
    EXPECT_FALSE(router->Look().floatingStick.has_value()) << "no joystick in the scene";
    router->PointerUp({100.0f, 700.0f});
    Element("Stick", {540.0f, 1700.0f}, {300.0f, 300.0f}).AddComponent<engine::Joystick>();
    router->PointerDown({100.0f, 200.0f});
    EXPECT_FALSE(router->Look().floatingStick.has_value()) << "the upper part of the screen";
}

// Right on the keys plus up on the pad adds up to (1, 1), which is cut back to length 1, leaving
// about 0.7071 on each axis.
TEST_F(RenderInputRouter, KeysAndGamepadAddUp)
{
    router->SetKeys({false, true, false, false});
    router->SetGamepad({0.0f, 1.0f});
    router->BeforeFrame();
    Frame();
    const glm::vec2 v = Input().JoystickInput();
    EXPECT_NEAR(glm::length(v), 1.0f, 1e-4f);
    EXPECT_NEAR(v.x, v.y, 1e-4f);
}

// The binding hides Target, so its active flag tells whether the click went through.
TEST_F(RenderInputRouter, ATapPressesAndClicksAButton)
{
    engine::SceneObject& target = Element("Target", {900.0f, 100.0f}, {50.0f, 50.0f});
    engine::SceneObject& play = Element("Play", {540.0f, 400.0f}, {400.0f, 200.0f});
    play.AddComponent<engine::Image>();
    play.AddComponent<engine::Button>().AddBinding(target.Ref(), "SetActive", "false");
    engine::SceneObject& label = Element("Label", {0.0f, 0.0f}, {400.0f, 200.0f}, &play);
    // The label now catches the pointer itself, so the press has to find its way up to the button
    // on the parent.
    label.AddComponent<engine::Text>().raycastTarget = true;

    router->PointerDown({270.0f, 200.0f}); // lands on the label, inside the button
    // The press shows at once, before a frame has run.
    EXPECT_EQ(router->Look().pressedButton.Get(), &play);
    EXPECT_FALSE(router->Look().floatingStick.has_value());
    router->PointerUp({270.0f, 200.0f});
    Frame();
    Frame();
    EXPECT_FALSE(target.ActiveSelf());
}

TEST_F(RenderInputRouter, TheAdvertTakesThePointerAndClosesFromItsControl)
{
    engine::SceneObject& target = Element("Target", {900.0f, 100.0f}, {50.0f, 50.0f});
    // A button filling the whole canvas: wherever a tap leaks past the advert, it would hide
    // Target.
    engine::SceneObject& below = Element("Below", {540.0f, 960.0f}, {1080.0f, 1920.0f});
    below.AddComponent<engine::Image>();
    below.AddComponent<engine::Button>().AddBinding(target.Ref(), "SetActive", "false");

    std::shared_ptr<engine::RewardedAd> advert;
    Ads().LoadRewarded(engine::kTestRewardedAdUnitId, {}, [&](auto ad, auto) { advert = ad; });
    // The advert arrives through the callback while frames run. The limit of 60 frames, one second
    // of scene time, keeps a load that never finishes from hanging the test.
    for (int i = 0; i < 60 && advert == nullptr; ++i) {
        Frame();
    }
    ASSERT_NE(advert, nullptr);
    bool rewarded = false;
    advert->Show([&](const engine::AdReward&) { rewarded = true; });
    Frame();
    ASSERT_TRUE(Ads().Overlay().visible);

    Tap({270.0f, 480.0f});
    EXPECT_TRUE(target.ActiveSelf()) << "the game below does not hear the tap";
    EXPECT_FALSE(Input().PointerHeld());
    for (int i = 0; i < 70; ++i) {
        Frame(); // past the close control's delay
    }
    ASSERT_TRUE(Ads().Overlay().closeShown);
    // The overlay layout is worked out from the window size and gives window pixels, so its
    // centres can go straight to Tap.
    Tap(engine::render::LayoutOverlays({540.0f, 960.0f}).advertClose.Centre());
    EXPECT_FALSE(Ads().Overlay().visible);
    // Closing the advert this early must not pay out, and the closing tap must not reach the
    // button below either.
    EXPECT_FALSE(rewarded);
    EXPECT_TRUE(target.ActiveSelf());
}

TEST_F(RenderInputRouter, TheStoreConfirmationBuysOrCancels)
{
    Store().AddProduct({"coins100", "100 coins", "0.99"});
    const auto layout = engine::render::LayoutOverlays({540.0f, 960.0f});
    int bought = 0;
    Store().Purchase("coins100", [&](const engine::Product&) { ++bought; });
    ASSERT_TRUE(Store().Overlay().visible);
    Tap(layout.purchaseCancel.Centre());
    EXPECT_FALSE(Store().Overlay().visible);
    EXPECT_EQ(bought, 0);

    Store().Purchase("coins100", [&](const engine::Product&) { ++bought; });
    // A tap inside the panel neither buys nor cancels, so the same request is still open for the
    // confirm tap.
    Tap(layout.purchasePanel.min + glm::vec2(5.0f)); // on the panel, on no control
    EXPECT_TRUE(Store().Overlay().visible);
    Tap(layout.purchaseConfirm.Centre());
    EXPECT_FALSE(Store().Overlay().visible);
    // Exactly one: the cancelled request must not be paid out along with the confirmed one.
    EXPECT_EQ(bought, 1);
}

using RenderEscape = RouterFixture;

// Each call closes one screen, the one added last, and takes effect without a frame. With both
// gone there is nothing left to close.
TEST_F(RenderEscape, ClosesTheTopmostScreenFirst)
{
    engine::SceneObject& shop = Screen("Shop");
    engine::SceneObject& settings = Screen("Settings");
    EXPECT_EQ(engine::render::CloseTopmost(*scene).kind, CloseTarget::Kind::Button);
    EXPECT_FALSE(settings.ActiveSelf());
    EXPECT_TRUE(shop.ActiveSelf());
    engine::render::CloseTopmost(*scene);
    EXPECT_FALSE(shop.ActiveSelf());
    EXPECT_EQ(engine::render::CloseTopmost(*scene).kind, CloseTarget::Kind::None);
}

TEST_F(RenderEscape, OnlyButtonsThatCloseTheirOwnScreenCount)
{
    engine::SceneObject& shop = Screen("Shop");
    engine::SceneObject& other = Element("Other", {540.0f, 960.0f}, {1080.0f, 1920.0f});
    // On top: a button that opens something, one that hides another screen,
    // and a close button that cannot be pressed now.
    engine::SceneObject& open = Element("Open", {300.0f, 300.0f}, {100.0f, 100.0f}, &other);
    open.AddComponent<engine::Button>().AddBinding(shop.Ref(), "SetActive", "true");
    engine::SceneObject& hideShop = Element("HideShop", {500.0f, 300.0f}, {100.0f, 100.0f}, &other);
    hideShop.AddComponent<engine::Button>().AddBinding(shop.Ref(), "SetActive", "false");
    engine::SceneObject& locked = Element("Locked", {700.0f, 300.0f}, {100.0f, 100.0f}, &other);
    auto& lockedButton = locked.AddComponent<engine::Button>();
    lockedButton.AddBinding(other.Ref(), "SetActive", "false");
    lockedButton.SetInteractable(false);

    // Finding a target does not press it, so the same scene can be searched again below. None of
    // the buttons on Other qualifies, and the search goes on down to Shop.
    const CloseTarget target = engine::render::FindCloseTarget(*scene);
    ASSERT_EQ(target.kind, CloseTarget::Kind::Button);
    EXPECT_EQ(target.button.Get(), shop.FindChild("Close"));
    lockedButton.SetInteractable(true);
    EXPECT_EQ(engine::render::FindCloseTarget(*scene).button.Get(), &locked);
}

// A button that does more than hide its screen is no close button, since pressing it would make
// the choice for the player. Unlike Other in the test above, such a screen also stops the search:
// Shop lies below with a working close button, yet the answer is None.
TEST_F(RenderEscape, AScreenThatAsksForAChoiceStaysUp)
{
    Screen("Shop");
    // On top, a panel whose buttons each apply something and then hide it.
    engine::SceneObject& choice = Element("Choice", {540.0f, 960.0f}, {1080.0f, 1920.0f});
    engine::SceneObject& target = Element("Target", {900.0f, 100.0f}, {50.0f, 50.0f});
    auto& chosen = target.AddComponent<engine::ParticleEffect>();
    chosen.Stop(); // it played as it was added
    for (const char* name : {"ItemA", "ItemB"}) {
        auto& item = Element(name, {540.0f, 600.0f}, {300.0f, 100.0f}, &choice).AddComponent<engine::Button>();
        item.AddBinding(target.Ref(), "ParticleEffect.Play");
        item.AddBinding(choice.Ref(), "SetActive", "false");
    }
    EXPECT_EQ(engine::render::CloseTopmost(*scene).kind, CloseTarget::Kind::None);
    EXPECT_TRUE(choice.ActiveSelf());
    EXPECT_FALSE(chosen.IsPlaying()) << "nothing was chosen";

    // With a plain close button as well, that one closes it.
    engine::SceneObject& back = Element("Back", {100.0f, 100.0f}, {100.0f, 100.0f}, &choice);
    back.AddComponent<engine::Button>().AddBinding(choice.Ref(), "SetActive", "false");
    EXPECT_EQ(engine::render::FindCloseTarget(*scene).button.Get(), &back);
    engine::render::CloseTopmost(*scene);
    EXPECT_FALSE(choice.ActiveSelf());
    EXPECT_FALSE(chosen.IsPlaying());
}

// One call cancels the pending purchase and leaves the screen beneath alone. The extra frame gives
// a late purchase callback the chance to show itself.
TEST_F(RenderEscape, OverlaysCloseBeforeScreens)
{
    engine::SceneObject& shop = Screen("Shop");
    Store().AddProduct({"coins100", "100 coins", "0.99"});
    bool bought = false;
    Store().Purchase("coins100", [&](const engine::Product&) { bought = true; });
    EXPECT_EQ(engine::render::CloseTopmost(*scene).kind, CloseTarget::Kind::Purchase);
    EXPECT_FALSE(Store().Overlay().visible);
    EXPECT_TRUE(shop.ActiveSelf());
    Frame();
    EXPECT_FALSE(bought);
}

} // namespace
