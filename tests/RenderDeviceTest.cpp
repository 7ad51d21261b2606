// The window's device input driven through SDL itself: a virtual gamepad
// (SDL_JoystickAttachVirtual) and synthetic keyboard and touch events
// (SDL_PushEvent) go through SDL's event queue into DeviceInput, then the
// InputRouter and the scene, as in the window. SDL runs on its dummy video
// driver, so no display is needed.

#include "Scripts/PauseMenu.h"
#include "platform/input/Input.h"
#include "platform/render/DeviceInput.h"
#include "platform/render/InputRouter.h"
#include "platform/ui/Ui.h"
#include "tests/support/GameTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

using engine::BindingKind;
using engine::InputAction;
using engine::render::DeviceInput;
using engine::render::InputRouter;
using engine::render::WindowEvents;

constexpr glm::vec2 kWindow{540.0f, 960.0f};

/// A scene with a canvas, SDL up with one virtual gamepad attached, and the
/// window's path from SDL's queue to the scene.
class DeviceFixture : public testing::Test {
protected:
    GameTestContext game;
    engine::SceneObject* canvas = nullptr;
    std::unique_ptr<InputRouter> router;
    std::unique_ptr<DeviceInput> input;
    int padIndex = -1;
    SDL_Joystick* pad = nullptr;

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        game.Ui().SetWindowSize(kWindow);
        canvas = &game.Object("Canvas");
        canvas->AddComponent<engine::Canvas>();
        router = std::make_unique<InputRouter>(game.Scene());
        input = std::make_unique<DeviceInput>();
        padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(padIndex, 0) << SDL_GetError();
        Poll();
        ASSERT_EQ(input->PadCount(), 1u);
        pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(padIndex));
        ASSERT_NE(pad, nullptr);
    }
    void TearDown() override
    {
        input.reset(); // closes the pad before SDL goes
        if (padIndex >= 0) {
            SDL_JoystickDetachVirtual(padIndex);
        }
        SDL_Quit();
    }

    /// Everything SDL has queued, then one game frame; what the window saw.
    WindowEvents Poll()
    {
        WindowEvents events;
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            input->Handle(e, glm::vec2(1.0f), kWindow, *router, events);
        }
        input->Steer(*router);
        router->BeforeFrame();
        game.Frame();
        return events;
    }
    glm::vec2 Stick() { return game.Input().JoystickInput(); }

    void Key(SDL_Scancode code, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    /// A finger at `p` (window pixels) going down, moving or up.
    void Finger(Uint32 type, glm::vec2 p, SDL_FingerID id = 1)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = p.x / kWindow.x;
        e.tfinger.y = p.y / kWindow.y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void Button(SDL_GameControllerButton button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0), 0);
    }
    void Axis(SDL_GameControllerAxis axis, Sint16 value)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, axis, value), 0);
    }
    /// One press and release of a gamepad button: the events of the press.
    WindowEvents Press(SDL_GameControllerButton button)
    {
        Button(button, true);
        WindowEvents events = Poll();
        Button(button, false);
        Poll();
        return events;
    }
    WindowEvents Tap(SDL_Scancode code)
    {
        Key(code, true);
        WindowEvents events = Poll();
        Key(code, false);
        Poll();
        return events;
    }
    /// An element centred at `centre` canvas units, `size` canvas units big.
    engine::SceneObject& Element(const std::string& name, glm::vec2 centre, glm::vec2 size, engine::SceneObject* parent = nullptr)
    {
        engine::SceneObject& o = game.Object(name, parent != nullptr ? parent : canvas);
        auto& layout = o.AddComponent<engine::RectLayout>();
        layout.anchorMin = layout.anchorMax = glm::vec3(0.0f);
        layout.anchoredPosition = glm::vec3(centre, 0.0f);
        layout.size = glm::vec3(size, 0.0f);
        return o;
    }
};

using RenderDevices = DeviceFixture;

TEST_F(RenderDevices, TheGamepadsLeftStickAndDPadSteer)
{
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Poll();
    EXPECT_NEAR(Stick().x, 1.0f, 1e-3f);
    EXPECT_NEAR(Stick().y, 0.0f, 1e-3f);
    // Pushed up (the pad's y grows downwards): forward.
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Poll();
    EXPECT_NEAR(Stick().y, 1.0f, 1e-3f);
    // Inside the dead zone: nothing.
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 3000);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(0.0f));
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(-1.0f, 0.0f));
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(0.0f));
}

TEST_F(RenderDevices, GamepadButtonsWorkTheirActions)
{
    struct Case {
        SDL_GameControllerButton button;
        bool escape;
        bool pause;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_B, true, false},
        {SDL_CONTROLLER_BUTTON_BACK, true, false}, // goes back while nothing is bound to it
        {SDL_CONTROLLER_BUTTON_START, false, true},
        {SDL_CONTROLLER_BUTTON_A, false, false},
    };
    for (const Case& c : cases) {
        const WindowEvents events = Press(c.button);
        EXPECT_EQ(events.escape, c.escape) << c.button;
        EXPECT_EQ(events.pause, c.pause) << c.button;
        EXPECT_EQ(events.buttonPressed, engine::kButtonNames[static_cast<size_t>(c.button)]);
    }
}

TEST_F(RenderDevices, ReboundButtonsAndKeysMoveTheirActions)
{
    engine::Bindings bindings = engine::Bindings::Defaults();
    bindings.Bind(BindingKind::Button, InputAction::Pause, "A");
    bindings.Bind(BindingKind::Button, InputAction::MoveLeft, "X");
    bindings.Bind(BindingKind::Key, InputAction::MoveUp, "I");
    bindings.Bind(BindingKind::Key, InputAction::Pause, "Up");
    input->SetBindings(bindings);

    EXPECT_TRUE(Press(SDL_CONTROLLER_BUTTON_A).pause);
    EXPECT_FALSE(Press(SDL_CONTROLLER_BUTTON_START).pause);
    Button(SDL_CONTROLLER_BUTTON_X, true);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(-1.0f, 0.0f));
    Button(SDL_CONTROLLER_BUTTON_X, false);
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); // gave its place to X
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(0.0f));
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);

    struct Case {
        SDL_Scancode key;
        glm::vec2 stick;
    };
    const Case held[] = {
        {SDL_SCANCODE_I, {0.0f, 1.0f}},
        {SDL_SCANCODE_W, {0.0f, 0.0f}},   // no longer bound
        {SDL_SCANCODE_UP, {0.0f, 0.0f}},  // bound to the pause now, so it no longer steers
        {SDL_SCANCODE_DOWN, {0.0f, -1.0f}}, // still steers: nothing took it
    };
    for (const Case& c : held) {
        Key(c.key, true);
        const WindowEvents events = Poll();
        EXPECT_EQ(Stick(), c.stick) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(events.pause, c.key == SDL_SCANCODE_UP) << SDL_GetScancodeName(c.key);
        Key(c.key, false);
        Poll();
        EXPECT_EQ(Stick(), glm::vec2(0.0f));
    }
}

TEST(RenderDeviceNames, TheBindableKeysAreTheWindowLibrarysNames)
{
    // The settings file is read without the window library: its table of
    // key names must be the library's, both ways.
    for (std::string_view name : engine::kKeyNames) {
        const SDL_Scancode code = SDL_GetScancodeFromName(std::string(name).c_str());
        EXPECT_NE(code, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(std::string_view(SDL_GetScancodeName(code)), name);
    }
    for (const char* name : {"W", "Escape", "P", "M", "F11", "F3", "-", "="}) {
        EXPECT_TRUE(engine::IsKeyName(name)) << name;
    }
}

TEST_F(RenderDevices, OnlyTheVolumeKeysRepeat)
{
    Key(SDL_SCANCODE_EQUALS, true);
    Key(SDL_SCANCODE_EQUALS, true, true);
    Key(SDL_SCANCODE_EQUALS, true, true);
    Key(SDL_SCANCODE_P, true);
    Key(SDL_SCANCODE_M, true);
    Key(SDL_SCANCODE_M, true, true);
    const WindowEvents events = Poll();
    EXPECT_EQ(events.volume, 3);
    EXPECT_TRUE(events.pause);
    EXPECT_TRUE(events.toggleMute);
    EXPECT_EQ(events.keyPressed, "=");
}

TEST_F(RenderDevices, LosingTheFocusLetsGoOfHeldKeys)
{
    Key(SDL_SCANCODE_D, true);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(1.0f, 0.0f));
    input->LetGo(*router);
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(0.0f));
}

TEST_F(RenderDevices, ATouchTapsAButtonAndASecondFingerIsIgnored)
{
    engine::SceneObject& target = Element("Target", {200.0f, 200.0f}, {200.0f, 200.0f});
    target.AddComponent<engine::Image>();
    engine::SceneObject& flag = game.Object("Flag");
    target.AddComponent<engine::Button>().AddBinding(flag.Ref(), "SetActive", "false");
    // Canvas units are twice the window's pixels here.
    Finger(SDL_FINGERDOWN, {100.0f, 100.0f});
    Finger(SDL_FINGERDOWN, {400.0f, 800.0f}, 2); // a second finger starts no stick
    Poll();
    EXPECT_TRUE(router->PointerHeld());
    EXPECT_FALSE(router->Look().floatingStick.has_value());
    Finger(SDL_FINGERUP, {400.0f, 800.0f}, 2);
    Poll();
    EXPECT_TRUE(router->PointerHeld());
    Finger(SDL_FINGERUP, {100.0f, 100.0f});
    Poll();
    Poll();
    EXPECT_FALSE(router->PointerHeld());
    EXPECT_FALSE(flag.ActiveSelf());
}

TEST_F(RenderDevices, ATouchDragOnOpenGroundSteers)
{
    Element("Stick", {540.0f, 1700.0f}, {300.0f, 300.0f}).AddComponent<engine::Joystick>();
    game.Frame();
    Finger(SDL_FINGERDOWN, {100.0f, 700.0f});
    Finger(SDL_FINGERMOTION, {250.0f, 700.0f}); // well past the stick's reach, to the right
    Poll();
    ASSERT_TRUE(router->Look().floatingStick.has_value());
    EXPECT_NEAR(Stick().x, 1.0f, 1e-3f);
    Finger(SDL_FINGERMOTION, {100.0f, 660.0f}); // a little up
    Poll();
    EXPECT_NEAR(Stick().x, 0.0f, 1e-3f);
    EXPECT_GT(Stick().y, 0.3f);
    Finger(SDL_FINGERUP, {100.0f, 660.0f});
    Poll();
    EXPECT_EQ(Stick(), glm::vec2(0.0f));
}

/// A battle's pause button with its overlay, and a screen with a close
/// button that may stand over it; the keys go where the window sends them.
class RenderDevicePause : public DeviceFixture {
protected:
    engine::SceneObject* overlay = nullptr;
    engine::SceneObject* screen = nullptr;
    game::PauseMenu* pause = nullptr;

    void SetUp() override
    {
        DeviceFixture::SetUp();
        overlay = &game.Object("PauseOverlay");
        overlay->SetActive(false);
        pause = &game.Object("PauseButton").AddComponent<game::PauseMenu>();
        pause->overlay = overlay->Ref();
        screen = &Element("Screen", {540.0f, 960.0f}, {1080.0f, 1920.0f});
        screen->AddComponent<engine::Image>();
        engine::SceneObject& close = Element("Close", {100.0f, 100.0f}, {120.0f, 120.0f}, screen);
        close.AddComponent<engine::Image>();
        close.AddComponent<engine::Button>().AddBinding(screen->Ref(), "SetActive", "false");
        screen->SetActive(false);
        game.Frame();
    }
    /// What the app does with the window's events.
    void Deliver(const WindowEvents& events)
    {
        engine::Scene& scene = game.Scene();
        if (events.escape) {
            game::PauseMenu::BackKey(scene, [&scene] {
                return engine::render::CloseTopmost(scene).kind != engine::render::CloseTarget::Kind::None;
            });
        }
        if (events.pause) {
            game::PauseMenu::PauseKey(scene);
        }
        game.Frame();
    }
};

TEST_F(RenderDevicePause, StartPausesAndResumesAndBGoesBackInOrder)
{
    Deliver(Press(SDL_CONTROLLER_BUTTON_START));
    EXPECT_TRUE(pause->isPaused);
    EXPECT_EQ(game.Scene().TimeScale(), 0.0f);
    Deliver(Press(SDL_CONTROLLER_BUTTON_START));
    EXPECT_FALSE(pause->isPaused);
    EXPECT_EQ(game.Scene().TimeScale(), 1.0f);

    // B with a screen up closes the screen and does not pause...
    screen->SetActive(true);
    game.Frame();
    Deliver(Press(SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(screen->ActiveSelf());
    EXPECT_FALSE(pause->isPaused);
    // ... with nothing to close it pauses, and Escape resumes.
    Deliver(Press(SDL_CONTROLLER_BUTTON_B));
    EXPECT_TRUE(pause->isPaused);
    Deliver(Tap(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(pause->isPaused);
    EXPECT_EQ(game.Scene().TimeScale(), 1.0f);
}

TEST_F(RenderDevicePause, PKeyAndTheBackKeyOfTheSystem)
{
    Deliver(Tap(SDL_SCANCODE_P));
    EXPECT_TRUE(pause->isPaused);
    // Over the pause, a screen closes first (the settings), the battle stays paused.
    screen->SetActive(true);
    game.Frame();
    Deliver(Tap(SDL_SCANCODE_AC_BACK));
    EXPECT_FALSE(screen->ActiveSelf());
    EXPECT_TRUE(pause->isPaused);
    Deliver(Tap(SDL_SCANCODE_AC_BACK));
    EXPECT_FALSE(pause->isPaused);
}

} // namespace
