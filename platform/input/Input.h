#pragma once

#include "platform/scene/Scene.h"

#include <glm/vec2.hpp>

#include <vector>

/// Input: the primary pointer and the on-screen joystick. The app (touch,
/// mouse, keyboard, gamepad) and the automation feed InputService on the game
/// thread at any time, usually between frames; the service latches that state
/// in step 1 of every frame, so that everything a frame reads is stable during it.

namespace engine {

class Registry;
class Joystick;

/// An element's place in the window: its rect's centre and size in window
/// pixels, and the window pixels per canvas unit inside it.
struct PointerBox {
    glm::vec2 centre{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 scale{1.0f};
};

/// Where the pointer lands: implemented by the user interface, which knows
/// the elements and their layout (UiService makes itself known under this
/// type when it is made). InputService hit-tests presses and delivers clicks
/// through it, and the on-screen joystick finds its base with it. Without
/// one, presses land on nothing and the joystick reports only the stick vector.
class PointerSurface {
public:
    virtual ~PointerSurface() = default;
    /// The topmost element at `position` (window pixels, y down) that takes
    /// the pointer, or nullptr.
    virtual SceneObject* HitTest(glm::vec2 position) const = 0;
    /// Delivers a click to `element` as if it had been hit; false when nothing takes it.
    virtual bool ClickObject(SceneObject& element) = 0;
    /// Where `element` is in the window.
    virtual PointerBox BoxOf(const SceneObject& element) const = 0;
};

/// Told of the input fed to the scene from outside, as it is fed (a recorder
/// of play). InputService tells it of the stick and the pointer, UiService of
/// clicks it delivers, the window size and the interface scale. Calls made
/// while a frame runs are told too; the listener tells them apart.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void StickSet(glm::vec2 direction) = 0;
    virtual void PointerWentDown(glm::vec2 position) = 0;
    virtual void PointerWentUp(glm::vec2 position) = 0;
    virtual void PointerMoved(glm::vec2 position) = 0;
    virtual void ElementClicked(SceneObject& element) = 0;
    virtual void WindowSized(glm::vec2 size) = 0;
    virtual void InterfaceScaled(float scale) = 0;
};

/// The pending input and the state latched for the current frame.
///
/// Latching (FrameStart):
///   - the joystick vector set with SetJoystick (length clamped to 1);
///   - the pointer: held, position, pressed this frame, released this frame.
///     Downs and ups are queued and one change is latched per frame, so a tap
///     whose press and release both come between two frames still gives one
///     frame of held + pressed, and the release is latched in the frame after.
///   - a press that lands on a Joystick element captures it: while the pointer
///     stays down that joystick reports the drag (see Joystick).
///   - a release over the element the press landed on is a click of it,
///     delivered through the PointerSurface (if the scene has one) in this step.
class InputService : public SceneService {
public:
    // ---- fed by the app or automation, any time between frames ------------

    /// The stick vector from the keyboard, a gamepad or automation; x right,
    /// y up (forward), each in -1..1. (0, 0) releases it.
    void SetJoystick(glm::vec2 direction);
    /// The primary pointer went down at `position` (window pixels, y down).
    void PointerDown(glm::vec2 position);
    /// At the last known position; before any is known the pointer is at
    /// (-1, -1), outside the window, and hits no element.
    void PointerDown() { PointerDown(pendingPosition_); }
    /// The primary pointer came up at `position`.
    void PointerUp(glm::vec2 position);
    void PointerUp() { PointerUp(pendingPosition_); }
    void PointerMove(glm::vec2 position);

    /// The listener told of everything fed here (nullptr: none). Not owned.
    void SetTap(InputTap* tap) { tap_ = tap; }
    InputTap* Tap() const { return tap_; }

    // ---- latched, stable during a frame ----------------------------------

    /// The latched stick vector (not including a touch drag; see Joystick).
    glm::vec2 JoystickInput() const { return stick_; }
    /// True while the pointer is down during this frame.
    bool PointerHeld() const { return held_; }
    /// True only in the frame in which the press was latched.
    bool PointerPressedThisFrame() const { return pressed_; }
    /// True only in the frame in which the release was latched.
    bool PointerReleasedThisFrame() const { return released_; }
    glm::vec2 PointerPosition() const { return position_; }
    /// The joystick the held pointer is dragging, or nullptr.
    Joystick* CapturedJoystick() const;

    void FrameStart(Scene& scene) override;

private:
    struct PointerEvent {
        bool down = false;
        glm::vec2 position{0.0f};
    };
    InputTap* tap_ = nullptr;
    glm::vec2 pendingStick_{0.0f};
    glm::vec2 pendingPosition_{-1.0f, -1.0f};
    /// Downs and ups since the last latch, oldest first; one is latched per frame.
    std::vector<PointerEvent> events_;

    glm::vec2 stick_{0.0f};
    glm::vec2 position_{-1.0f, -1.0f};
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
    /// The element under the press (for the click on release) and the captured joystick.
    ObjectRef pressTarget_;
    Ref<Joystick> captured_;
};

/// The on-screen joystick. Its element's rect is the stick's base: a touch
/// pressed on it drags the stick, with full deflection at `range` canvas units
/// from the rect's centre (0: half the rect's smaller side). Otherwise it
/// reports InputService's stick vector.
class Joystick : public Component {
public:
    /// Drag distance for full deflection, canvas units (0: half the smaller side).
    float range = 0.0f;
    /// Directions shorter than this read as (0, 0).
    float deadZone = 0.0f;

    /// x right, y up (screen up = forward), each in -1..1, length at most 1;
    /// (0, 0) when released, when the component is not active, or when the
    /// scene has no InputService.
    glm::vec2 Direction() const;
    float Horizontal() const { return Direction().x; }
    float Vertical() const { return Direction().y; }
    /// True while a touch is dragging this stick.
    bool IsDragged() const;
    /// Where the renderer draws the knob: its offset from the base's centre in
    /// window pixels (y down), Direction() times the reach.
    glm::vec2 KnobOffset() const;

    static void Describe(TypeBuilder<Joystick>& t);
};

/// Clamps a vector to length 1 (a shorter one is kept as it is).
glm::vec2 ClampToUnit(glm::vec2 v);

/// Registers Joystick under that name.
void RegisterInputTypes(Registry& registry);

} // namespace engine
