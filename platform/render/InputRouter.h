#pragma once

#include "platform/render/UiBatch.h"
#include "platform/scene/Handle.h"

#include <glm/vec2.hpp>

#include <optional>

/// Device input to the engine's InputService, and the app's own controls.
/// The window turns SDL events into these calls; nothing here knows SDL.
///
/// Pointer (the first finger, or the left mouse button):
///   - while a test overlay is up (advert or store confirmation) the pointer
///     only works its controls, and the game sees nothing;
///   - otherwise every down, move and up goes to InputService (so buttons get
///     their clicks on release, and tutorials see the pointer held and
///     pressed this frame);
///   - a press that hits no element of the user interface, in the lower
///     kFloatingStickArea of the window, while a Joystick is active, starts a
///     floating stick there: dragging away from the press point steers, full
///     deflection at kFloatingStickRadius canvas units.
/// Stick: the floating stick while it is dragged, otherwise the keys
/// (WASD, arrows) plus the gamepad's left stick, clamped to length 1.
///
/// Escape closes the topmost closable screen:
///   1. the test advert, if its close control is shown (closing early earns
///      nothing);
///   2. else the test store's confirmation (as Cancel);
///   3. else the topmost screen some button closes: going down from the
///      topmost element, the first interactable Button with a binding
///      "SetActive" "false" whose target is the button's own object or one of
///      its parents names the screen. Of the buttons that close that screen,
///      the topmost one whose bindings are all "SetActive" (a close, back or
///      OK button) is clicked as if tapped, so everything it shows and hides
///      happens too. A screen whose buttons all decide something as they
///      close it (the upgrade choice, a result screen) stays up.
///   4. else nothing.

namespace engine {
class Scene;
}

namespace engine::render {

inline constexpr float kFloatingStickArea = 0.55f;
inline constexpr float kFloatingStickRadius = 150.0f;

/// Which arrows of the keyboard are held.
struct StickKeys {
    bool left = false, right = false, up = false, down = false;
};

/// The stick vector of held keys: x right, y up, diagonals of length 1.
glm::vec2 KeysToStick(StickKeys keys);

/// A gamepad axis pair (each -1..1, y down as gamepads report it) as a stick
/// vector (y up), with a radial dead zone rescaled so that the stick starts
/// from 0 at its edge.
glm::vec2 GamepadToStick(glm::vec2 axes, float deadZone = 0.2f);

/// What Escape would close (see the header comment).
struct CloseTarget {
    enum class Kind : unsigned char { None, Advert, Purchase, Button } kind = Kind::None;
    ObjectRef button;
};
CloseTarget FindCloseTarget(Scene& scene);
/// Closes it; returns what was closed.
CloseTarget CloseTopmost(Scene& scene);

class InputRouter {
public:
    explicit InputRouter(Scene& scene) : scene_(&scene) {}

    void PointerDown(glm::vec2 position);
    void PointerMove(glm::vec2 position);
    void PointerUp(glm::vec2 position);
    void SetKeys(StickKeys keys) { keys_ = keys; }
    void SetGamepad(glm::vec2 stick) { gamepad_ = stick; }

    /// Feeds the stick vector to InputService; call once before every frame.
    void BeforeFrame();

    /// For drawing: the pointer and the button it holds, the floating stick.
    PointerLook Look() const;
    bool PointerHeld() const { return held_; }

private:
    /// The stick the window shows for a drag begun on empty ground, or none.
    std::optional<FloatingStick> Floating() const;
    bool OverlayUp() const;
    void OverlayPress(glm::vec2 position);

    Scene* scene_;
    StickKeys keys_;
    glm::vec2 gamepad_{0.0f};
    glm::vec2 position_{-1.0f};
    bool held_ = false;
    /// The press went to an overlay: the game did not see it.
    bool overlayPress_ = false;
    ObjectRef pressedButton_;
    bool floating_ = false;
    glm::vec2 floatingBase_{0.0f};
};

} // namespace engine::render
