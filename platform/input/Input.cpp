/*
 * Turns raw pointer and stick input into per-frame state and derives joystick directions from it.
 * The feeding calls only store pending values, queue downs and ups, and tell the tap; FrameStart
 * then latches them, picks the press target and captured joystick, and delivers clicks. Joystick
 * keeps no drag state of its own: it asks InputService whether it is captured and computes its
 * direction from the latched pointer. Readers therefore see new input only after the next
 * FrameStart.
 */
#include "platform/input/Input.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

glm::vec2 ClampToUnit(glm::vec2 v)
{
    const float length = glm::length(v);
    // A NaN or infinite component would spread through the division, so such input reads as no
    // deflection. Otherwise (3, 4), of length 5, becomes (0.6, 0.8).
    if (!std::isfinite(length)) {
        return glm::vec2(0.0f);
    }
    return length > 1.0f ? v / length : v;
}

// ---- InputService -------------------------------------------------------------------

void InputService::SetJoystick(glm::vec2 direction)
{
    pendingStick_ = direction;
    if (tap_ != nullptr) {
        tap_->StickSet(direction);
    }
}

void InputService::PointerMove(glm::vec2 position)
{
    pendingPosition_ = position;
    if (tap_ != nullptr) {
        tap_->PointerMoved(position);
    }
}

void InputService::PointerDown(glm::vec2 position)
{
    if (tap_ != nullptr) {
        tap_->PointerWentDown(position);
    }
    pendingPosition_ = position;
    events_.push_back(PointerEvent{true, position});
}

void InputService::PointerUp(glm::vec2 position)
{
    if (tap_ != nullptr) {
        tap_->PointerWentUp(position);
    }
    pendingPosition_ = position;
    events_.push_back(PointerEvent{false, position});
}

Joystick* InputService::CapturedJoystick() const
{
    Joystick* j = captured_.Get();
    // A captured stick that is switched off is hidden here but not forgotten, so it can resume the
    // drag if enabled again before the release.
    return j != nullptr && j->IsActiveAndEnabled() ? j : nullptr;
}

void InputService::FrameStart(Scene& scene)
{
    stick_ = ClampToUnit(pendingStick_);
    pressed_ = false;
    released_ = false;

    // Latch the first down or up that changes the state; drop repeats.
    bool changed = false;
    glm::vec2 eventPosition{0.0f};
    // Stops at the first real change and leaves the rest for later frames. With down, down, up
    // queued while released, this frame latches the first down; the next drops the repeat and
    // latches the up.
    while (!events_.empty() && !changed) {
        PointerEvent e = events_.front();
        events_.erase(events_.begin());
        if (e.down != held_) {
            changed = true;
            eventPosition = e.position;
            held_ = e.down;
            pressed_ = e.down;
            released_ = !e.down;
        }
    }
    // With more changes still queued, this frame sees the pointer where the
    // latched one happened; otherwise where it is now.
    position_ = changed && !events_.empty() ? eventPosition : pendingPosition_;

    PointerSurface* ui = scene.Service<PointerSurface>();
    if (pressed_) {
        pressTarget_ = ObjectRef();
        captured_ = Ref<Joystick>();
        if (ui != nullptr) {
            if (SceneObject* hit = ui->HitTest(position_)) {
                pressTarget_ = hit->Ref();
                // The stick's handle is usually a child of its base.
                for (SceneObject* o = hit; o != nullptr; o = o->Parent()) {
                    // An inactive stick does not end the search, so an active one further up can
                    // still capture the press.
                    if (auto* stick = o->GetComponent<Joystick>(); stick != nullptr && stick->IsActiveAndEnabled()) {
                        captured_ = Ref<Joystick>(stick);
                        break;
                    }
                }
            }
        }
    } else if (released_) {
        // Read before the capture is cleared, because letting go of a dragged stick must not also
        // click it.
        const bool wasDragging = captured_.Get() != nullptr;
        captured_ = Ref<Joystick>();
        SceneObject* pressed = pressTarget_.Get();
        // Cleared before the click goes out, so code run by ClickObject finds no leftover press.
        pressTarget_ = ObjectRef();
        if (ui != nullptr && pressed != nullptr && !wasDragging && ui->HitTest(position_) == pressed) {
            ui->ClickObject(*pressed);
        }
    }
}

// ---- Joystick --------------------------------------------------------------------------

bool Joystick::IsDragged() const
{
    const InputService* input = GetScene().Service<InputService>();
    return input != nullptr && input->CapturedJoystick() == this;
}

namespace {
/// The stick's base in window pixels and its reach for full deflection (0
/// when the scene has no pointer surface).
PointerBox StickBase(const Joystick& stick, float& reach)
{
    const PointerSurface* ui = stick.GetScene().Service<PointerSurface>();
    if (ui == nullptr) {
        reach = 0.0f;
        return {};
    }
    const PointerBox box = ui->BoxOf(stick.Object());
    // A range of 50 at scale 2 reaches 100 pixels; with no range, a 200 by 120 box reaches 60.
    reach = stick.range > 0.0f ? stick.range * box.scale.x : 0.5f * std::min(box.size.x, box.size.y);
    return box;
}
} // namespace

glm::vec2 Joystick::KnobOffset() const
{
    float reach = 0.0f;
    StickBase(*this, reach);
    const glm::vec2 d = Direction();
    // Direction has y up, so y is negated again for window pixels.
    return glm::vec2(d.x, -d.y) * reach;
}

glm::vec2 Joystick::Direction() const
{
    if (!IsActiveAndEnabled()) {
        return glm::vec2(0.0f);
    }
    const InputService* input = GetScene().Service<InputService>();
    if (input == nullptr) {
        return glm::vec2(0.0f);
    }
    glm::vec2 v = input->JoystickInput();
    // A drag replaces the fed stick vector, but only with a positive reach, which also keeps the
    // division below valid.
    if (input->CapturedJoystick() == this && input->PointerHeld()) {
        float reach = 0.0f;
        const PointerBox base = StickBase(*this, reach);
        if (reach > 0.0f) {
            // With the centre at (100, 100) and a reach of 50, a pointer at (100, 75) gives (0,
            // -0.5), then (0, 0.5) after the flip.
            v = (input->PointerPosition() - base.centre) / reach;
            v.y = -v.y; // screen y grows downwards; the stick's y is up
        }
    }
    v = ClampToUnit(v);
    // Tested after clamping and without rescaling: with a dead zone of 0.2, a length of 0.1 reads
    // as zero and 0.3 stays 0.3.
    if (glm::length(v) < deadZone) {
        return glm::vec2(0.0f);
    }
    return v;
}

void Joystick::Describe(TypeBuilder<Joystick>& t)
{
    t.Field("range", &Joystick::range).Field("deadZone", &Joystick::deadZone);
}

void RegisterInputTypes(Registry& registry)
{
    registry.Add<Joystick>("Joystick");
}

} // namespace engine
