#pragma once

#include "platform/preferences/Bindings.h"
#include "platform/render/InputRouter.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

/// The devices' events (SDL's) as the InputRouter's calls and the app's own
/// actions, through the player's bindings (platform/preferences/Bindings.h):
///   mouse (left button) and the first finger     pointer
///   the four move bindings, held                  stick keys
///   gamepad left stick                            stick
///   the action bindings, pressed                  WindowEvents
/// Besides the bindings, while no binding takes them: the arrow keys steer,
/// Android back and the gamepad's Back button go back, the keypad's - and +
/// (and +) step the volume, Alt+Enter switches fullscreen. Only the volume
/// steps repeat while a key is held.

union SDL_Event;

namespace engine::render {

/// What happened since the last Poll, besides input.
struct WindowEvents {
    bool quit = false;
    bool escape = false;
    /// The pause binding (P, a gamepad's Start): pause or resume.
    bool pause = false;
    bool toggleMute = false;
    bool toggleFullscreen = false;
    bool toggleStats = false;
    /// Volume steps: +1 per press of +, -1 per press of -.
    int volume = 0;
    /// The window's size changed (not counting fullscreen).
    bool resized = false;
    /// The first key and the first gamepad button pressed (not repeats), by
    /// their binding names: what a binding being chosen takes.
    std::string keyPressed;
    std::string buttonPressed;
};

class DeviceInput {
public:
    DeviceInput();
    ~DeviceInput();
    DeviceInput(const DeviceInput&) = delete;
    DeviceInput& operator=(const DeviceInput&) = delete;

    void SetBindings(const Bindings& bindings);

    /// One event. `windowToDrawable` turns the mouse's window coordinates
    /// into drawable pixels; fingers come in 0..1 of `drawableSize`.
    void Handle(const SDL_Event& e, glm::vec2 windowToDrawable, glm::vec2 drawableSize, InputRouter& router,
                WindowEvents& events);
    /// Lets go of everything held: a release the window will never hear about
    /// (it lost the focus).
    void LetGo(InputRouter& router);
    /// The held move keys, d-pad buttons and left sticks to the router; after
    /// the events of a poll.
    void Steer(InputRouter& router) const;
    /// Gamepads open now.
    size_t PadCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace engine::render
