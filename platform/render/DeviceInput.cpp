/*
 * Translates SDL events into window actions, pointer calls and steering. SetBindings builds tables
 * from scan code and button number to action, which event handling and Steer both read. Handle
 * passes each event to Key, Pointer or Pad: one-off actions go into WindowEvents, pointer events
 * go straight to the router, and held keys are remembered. Steer then combines those keys with the
 * current state of the pads, so it belongs after the events of a frame. LetGo drops held input
 * when releases may not arrive.
 */
#include "platform/render/DeviceInput.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace engine::render {

namespace {

/// A key that works its action while no binding takes it.
struct FixedKey {
    SDL_Scancode scancode;
    InputAction action;
};
// Applied after the bindings and only to free scan codes: Up steers by default, but once "Up" is
// bound to Pause it only pauses.
constexpr FixedKey kFixedKeys[] = {
    {SDL_SCANCODE_UP, InputAction::MoveUp},         {SDL_SCANCODE_DOWN, InputAction::MoveDown},
    {SDL_SCANCODE_LEFT, InputAction::MoveLeft},     {SDL_SCANCODE_RIGHT, InputAction::MoveRight},
    {SDL_SCANCODE_AC_BACK, InputAction::Back},      {SDL_SCANCODE_KP_MINUS, InputAction::VolumeDown},
    {SDL_SCANCODE_KP_PLUS, InputAction::VolumeUp},
};

bool IsMove(InputAction action)
{
    return action == InputAction::MoveUp || action == InputAction::MoveDown || action == InputAction::MoveLeft ||
           action == InputAction::MoveRight;
}

// Volume keys keep stepping while held; a toggle such as mute would flip back and forth if it
// followed key repeat.
bool Repeats(InputAction action)
{
    return action == InputAction::VolumeDown || action == InputAction::VolumeUp;
}

// Most actions set a flag, so two presses before the events are read count once. Volume adds up
// instead: three steps up and one down give 2. Moves do nothing here because Steer reads them as
// held state.
void Fire(InputAction action, WindowEvents& events)
{
    switch (action) {
    case InputAction::Back: events.escape = true; break;
    case InputAction::Pause: events.pause = true; break;
    case InputAction::Mute: events.toggleMute = true; break;
    case InputAction::Fullscreen: events.toggleFullscreen = true; break;
    case InputAction::Stats: events.toggleStats = true; break;
    case InputAction::VolumeDown: events.volume -= 1; break;
    case InputAction::VolumeUp: events.volume += 1; break;
    case InputAction::MoveUp:
    case InputAction::MoveDown:
    case InputAction::MoveLeft:
    case InputAction::MoveRight: break;
    }
}

// Only ever adds directions, so several keys and pads can be merged by calling it for each;
// opposite directions may both end up set.
void Hold(InputAction action, StickKeys& keys)
{
    keys.up = keys.up || action == InputAction::MoveUp;
    keys.down = keys.down || action == InputAction::MoveDown;
    keys.left = keys.left || action == InputAction::MoveLeft;
    keys.right = keys.right || action == InputAction::MoveRight;
}

} // namespace

struct DeviceInput::State {
    std::vector<SDL_GameController*> pads;
    /// The finger that acts as the pointer, while it is down.
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    bool mouseDown = false;
    // Indexed by scan code rather than action, so a key still down after a rebinding steers by its
    // new action.
    std::array<bool, SDL_NUM_SCANCODES> held{};
    /// The action of every scan code and of every gamepad button (bindings and fixed keys).
    std::array<std::optional<InputAction>, SDL_NUM_SCANCODES> keyAction{};
    // Indexed by SDL's button number, the same order as kButtonNames.
    std::array<std::optional<InputAction>, SDL_CONTROLLER_BUTTON_MAX> buttonAction{};

    ~State()
    {
        // Pads unplugged earlier were closed and taken off the list in Pad, so none is closed
        // twice.
        for (SDL_GameController* pad : pads) {
            SDL_GameControllerClose(pad);
        }
    }

    void Key(const SDL_KeyboardEvent& key, WindowEvents& events);
    void Pointer(const SDL_Event& e, glm::vec2 windowToDrawable, glm::vec2 drawableSize, InputRouter& router);
    void Pad(const SDL_Event& e, WindowEvents& events);
};

DeviceInput::DeviceInput() : state_(std::make_unique<State>())
{
    SetBindings(Bindings::Defaults());
}

// Defined here because std::unique_ptr needs the complete State to delete it.
DeviceInput::~DeviceInput() = default;

void DeviceInput::SetBindings(const Bindings& bindings)
{
    State& s = *state_;
    // Cleared first, or keys from the previous bindings would go on working.
    s.keyAction.fill(std::nullopt);
    s.buttonAction.fill(std::nullopt);
    for (size_t a = 0; a < kInputActionCount; ++a) {
        const auto action = static_cast<InputAction>(a);
        if (const std::string& key = bindings.keys[a]; !key.empty()) {
            // A name SDL does not know is skipped, leaving that action without a bound key. If two
            // actions name the same key, the later one in InputAction's order gets it.
            if (const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str()); code != SDL_SCANCODE_UNKNOWN) {
                s.keyAction[code] = action;
            }
        }
        const std::string& button = bindings.buttons[a];
        const auto it = std::find(kButtonNames.begin(), kButtonNames.end(), button);
        if (!button.empty() && it != kButtonNames.end()) {
            s.buttonAction[static_cast<size_t>(it - kButtonNames.begin())] = action;
        }
    }
    // Must follow the loop above, since it fills only what the bindings left free.
    for (const FixedKey& fixed : kFixedKeys) {
        if (!s.keyAction[fixed.scancode]) {
            s.keyAction[fixed.scancode] = fixed.action;
        }
    }
}

void DeviceInput::State::Key(const SDL_KeyboardEvent& key, WindowEvents& events)
{
    const SDL_Scancode code = key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES) {
        return;
    }
    // Updated before any early return, so a release always ends steering by that key.
    held[code] = key.type == SDL_KEYDOWN;
    if (key.type != SDL_KEYDOWN) {
        return;
    }
    // Keeps the first fresh press until the events are emptied; repeats are left out so that a key
    // held from before is not reported as a new choice.
    if (key.repeat == 0 && events.keyPressed.empty()) {
        events.keyPressed = SDL_GetScancodeName(code);
    }
    // Alt+Enter switches full screen only while Return has no binding; otherwise the binding
    // decides.
    if (code == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0 && !keyAction[code]) {
        // A repeat keeps the flag as it is, so holding the keys neither toggles again nor erases a
        // press not yet read.
        events.toggleFullscreen = key.repeat == 0 || events.toggleFullscreen;
        return;
    }
    if (const std::optional<InputAction> action = keyAction[code]; action && (key.repeat == 0 || Repeats(*action))) {
        Fire(*action, events);
    }
}

void DeviceInput::State::Pointer(const SDL_Event& e, glm::vec2 windowToDrawable, glm::vec2 drawableSize, InputRouter& router)
{
    // Mouse positions come in window units and are scaled to drawable pixels: with a factor of 2,
    // (100, 50) becomes (200, 100).
    const auto mouseAt = [&](int x, int y) { return glm::vec2(static_cast<float>(x), static_cast<float>(y)) * windowToDrawable; };
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events under SDL_TOUCH_MOUSEID; taking those too would
        // press twice. A real mouse is ignored while a finger is the pointer.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !fingerDown) {
            mouseDown = true;
            router.PointerDown(mouseAt(e.button.x, e.button.y));
        }
        return;
    case SDL_MOUSEBUTTONUP:
        // Requires a press that was passed on, so the router gets no release without one.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown) {
            mouseDown = false;
            router.PointerUp(mouseAt(e.button.x, e.button.y));
        }
        return;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && !fingerDown) {
            router.PointerMove(mouseAt(e.motion.x, e.motion.y));
        }
        return;
    default:
        break;
    }
    // Finger positions are fractions of the window: 0.5 on a drawable 1080 wide gives 540.
    const glm::vec2 p(e.tfinger.x * drawableSize.x, e.tfinger.y * drawableSize.y);
    if (e.type == SDL_FINGERDOWN && !fingerDown && !mouseDown) {
        fingerDown = true;
        finger = e.tfinger.fingerId;
        // A finger does not hover on its way, so the pointer is moved to the spot before it is
        // pressed.
        router.PointerMove(p);
        router.PointerDown(p);
    } else if (fingerDown && e.tfinger.fingerId == finger) {
        // Other fingers fail the identifier test and are ignored until this one lifts. The move
        // comes first so that the release happens at the final position.
        router.PointerMove(p);
        if (e.type == SDL_FINGERUP) {
            fingerDown = false;
            router.PointerUp(p);
        }
    }
}

void DeviceInput::State::Pad(const SDL_Event& e, WindowEvents& events)
{
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index, but for a removed one it is an instance
        // id, hence the different lookup below.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
            pads.push_back(pad);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(pads, [&](SDL_GameController* pad) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
                SDL_GameControllerClose(pad);
                return true;
            }
            return false;
        });
        break;
    case SDL_CONTROLLERBUTTONDOWN: {
        const auto button = static_cast<size_t>(e.cbutton.button);
        if (button >= buttonAction.size()) {
            break;
        }
        if (events.buttonPressed.empty()) {
            events.buttonPressed = kButtonNames[button];
        }
        // An unbound Back button still goes back, even when another button has that action too;
        // binding it to something else replaces this.
        if (buttonAction[button]) {
            Fire(*buttonAction[button], events);
        } else if (button == SDL_CONTROLLER_BUTTON_BACK) {
            Fire(InputAction::Back, events);
        }
        break;
    }
    default:
        break;
    }
}

void DeviceInput::Handle(const SDL_Event& e, glm::vec2 windowToDrawable, glm::vec2 drawableSize, InputRouter& router,
                         WindowEvents& events)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        state_->Key(e.key, events);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        state_->Pointer(e, windowToDrawable, drawableSize, router);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    // Button releases need no case, because Steer asks the pads directly which buttons are down.
    case SDL_CONTROLLERBUTTONDOWN:
        state_->Pad(e, events);
        break;
    default:
        break;
    }
}

void DeviceInput::LetGo(InputRouter& router)
{
    State& s = *state_;
    // A key whose release is never reported would otherwise steer on.
    s.held.fill(false);
    if (s.mouseDown || s.fingerDown) {
        s.mouseDown = s.fingerDown = false;
        // No event supplies a position here, so the router's last one is used. One release is
        // enough, as Pointer never lets mouse and finger be down together.
        router.PointerUp(router.Look().position);
    }
}

void DeviceInput::Steer(InputRouter& router) const
{
    const State& s = *state_;
    StickKeys keys;
    for (size_t code = 0; code < s.held.size(); ++code) {
        if (s.held[code] && s.keyAction[code] && IsMove(*s.keyAction[code])) {
            Hold(*s.keyAction[code], keys);
        }
    }
    glm::vec2 pad(0.0f);
    for (SDL_GameController* p : s.pads) {
        // SDL's axes run from -32768 to 32767, so full right gives exactly 1 and full left
        // slightly less than -1.
        const glm::vec2 axes(static_cast<float>(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX)) / 32767.0f,
                             static_cast<float>(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY)) / 32767.0f);
        pad += GamepadToStick(axes);
        for (size_t button = 0; button < s.buttonAction.size(); ++button) {
            const std::optional<InputAction> action = s.buttonAction[button];
            // Movement buttons on any pad join the keyboard's directions, while the sticks are
            // summed separately.
            if (action && IsMove(*action) && SDL_GameControllerGetButton(p, static_cast<SDL_GameControllerButton>(button)) != 0) {
                Hold(*action, keys);
            }
        }
    }
    router.SetKeys(keys);
    router.SetGamepad(pad);
}

size_t DeviceInput::PadCount() const
{
    return state_->pads.size();
}

} // namespace engine::render
