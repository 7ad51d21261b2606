/*
 * Sends pointer presses either to the test overlays or to the scene's InputService, and works out
 * the stick vector and what a close request acts on. PointerDown chooses the side once and
 * overlayPress_ keeps it until PointerUp, so one gesture is not split between overlay and game.
 * PointerDown also notes the pressed button and the base of a floating stick; Floating places the
 * knob from that base and the latest position, BeforeFrame turns it into steering, and Look hands
 * it on for drawing. FindCloseTarget and CloseTopmost use none of this state, only the scene.
 */
#include "platform/render/InputRouter.h"

#include "platform/ads/Ads.h"
#include "platform/input/Input.h"
#include "platform/purchases/Purchases.h"
#include "platform/replay/Replay.h"
#include "platform/ui/Ui.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace engine::render {

namespace {

// Null when the scene has no advert service or has one of another type, so callers must test the
// result; dynamic_cast passes a null pointer through.
TestAdService* TestAdverts(Scene& scene)
{
    return dynamic_cast<TestAdService*>(scene.Service<AdService>());
}

TestStore* TestPurchases(Scene& scene)
{
    return dynamic_cast<TestStore*>(scene.Service<PurchaseService>());
}

/// The screen the button hides: the target of its first "SetActive" "false"
/// binding that is the button's own object or one of its parents, or nullptr.
const SceneObject* ScreenItCloses(const Button& button)
{
    const SceneObject& self = button.Object();
    // The three lists are read in parallel but may differ in length: a missing argument reads as
    // empty and a missing target as null, so such a binding is passed over instead of being read
    // out of range.
    for (size_t i = 0; i < button.operations.size(); ++i) {
        const std::string argument = i < button.arguments.size() ? button.arguments[i] : std::string();
        if (button.operations[i] != "SetActive" || argument != "false") {
            continue;
        }
        const SceneObject* target = i < button.targets.size() ? button.targets[i].Get() : nullptr;
        if (target != nullptr && self.IsDescendantOf(*target)) {
            return target;
        }
    }
    return nullptr;
}

/// A button that only shows and hides objects: pressing it decides nothing.
bool OnlyShowsAndHides(const Button& button)
{
    return std::all_of(button.operations.begin(), button.operations.end(),
                       [](const std::string& op) { return op == "SetActive"; });
}

bool Pressable(const Button* button)
{
    return button != nullptr && button->IsActiveAndEnabled() && button->IsInteractable();
}

// Pixels per canvas unit for a 1080 by 1920 canvas, taken from the tighter axis so that the canvas
// fits: a 540 by 1920 window gives min(0.5, 1) = 0.5.
float CanvasScaleOf(glm::vec2 window)
{
    return std::min(window.x / 1080.0f, window.y / 1920.0f);
}

} // namespace

glm::vec2 KeysToStick(StickKeys keys)
{
    glm::vec2 v(static_cast<float>(keys.right) - static_cast<float>(keys.left),
                static_cast<float>(keys.up) - static_cast<float>(keys.down));
    // Opposite keys cancel to 0. Right and up give (1, 1) of length 1.41, shortened to (0.71,
    // 0.71); the length test also keeps normalize away from the zero vector.
    return glm::length(v) > 1.0f ? glm::normalize(v) : v;
}

glm::vec2 GamepadToStick(glm::vec2 axes, float deadZone)
{
    glm::vec2 v(axes.x, -axes.y);
    const float length = glm::length(v);
    // With a dead zone of 0 or more, this test also keeps both divisions below from dividing by
    // zero.
    if (length <= deadZone || deadZone >= 1.0f) {
        return glm::vec2(0.0f);
    }
    // With a dead zone of 0.2, a length of 0.6 gives 0.4 / 0.8 = 0.5. The cap is for diagonals,
    // where two large axis values make a length above 1.
    const float scaled = std::min((length - deadZone) / (1.0f - deadZone), 1.0f);
    return v / length * scaled;
}

CloseTarget FindCloseTarget(Scene& scene)
{
    CloseTarget target;
    if (TestAdService* ads = TestAdverts(scene); ads != nullptr && ads->Overlay().visible) {
        if (ads->Overlay().closeShown) {
            target.kind = CloseTarget::Kind::Advert;
        }
        return target; // the advert covers everything; nothing below closes
    }
    if (TestStore* store = TestPurchases(scene); store != nullptr && store->Overlay().visible) {
        target.kind = CloseTarget::Kind::Purchase;
        return target;
    }
    if (UiService* ui = scene.Service<UiService>()) {
        const std::vector<UiElement> elements = ui->Elements();
        // The topmost screen that some button closes...
        const SceneObject* screen = nullptr;
        for (auto it = elements.rbegin(); it != elements.rend() && screen == nullptr; ++it) {
            if (const Button* button = it->object->GetComponent<Button>(); Pressable(button)) {
                screen = ScreenItCloses(*button);
            }
        }
        // ... and the topmost of its buttons that closes it and does nothing else.
        for (auto it = elements.rbegin(); it != elements.rend() && screen != nullptr; ++it) {
            const Button* button = it->object->GetComponent<Button>();
            // If no button passes, the kind stays None and the screen stays open; the search does
            // not move on to a screen below it.
            if (Pressable(button) && ScreenItCloses(*button) == screen && OnlyShowsAndHides(*button)) {
                target.kind = CloseTarget::Kind::Button;
                target.button = it->object->Ref();
                return target;
            }
        }
    }
    return target;
}

CloseTarget CloseTopmost(Scene& scene)
{
    CloseTarget target = FindCloseTarget(scene);
    switch (target.kind) {
    case CloseTarget::Kind::None:
        break;
    case CloseTarget::Kind::Advert:
        // Needs no null test: FindCloseTarget reports Advert only after finding this service.
        TestAdverts(scene)->CloseOverlay();
        break;
    case CloseTarget::Kind::Purchase:
        TestPurchases(scene)->Cancel();
        break;
    case CloseTarget::Kind::Button:
        if (SceneObject* o = target.button.Get(); o != nullptr && scene.Service<UiService>() != nullptr) {
            scene.Service<UiService>()->ClickObject(*o);
        }
        break;
    }
    return target;
}

bool InputRouter::OverlayUp() const
{
    const TestAdService* ads = TestAdverts(*scene_);
    const TestStore* store = TestPurchases(*scene_);
    return (ads != nullptr && ads->Overlay().visible) || (store != nullptr && store->Overlay().visible);
}

void InputRouter::OverlayPress(glm::vec2 position)
{
    const UiService* ui = scene_->Service<UiService>();
    const OverlayLayout layout = LayoutOverlays(ui != nullptr ? ui->WindowSize() : glm::vec2(1080.0f, 1920.0f));
    if (TestAdService* ads = TestAdverts(*scene_); ads != nullptr && ads->Overlay().visible) {
        // Through the replay's functions: a record of play notes them.
        if (ads->Overlay().closeShown && layout.advertClose.Contains(position)) {
            replay::CloseAdvert(*scene_);
        }
        // Returns even when the press missed the close control, so a confirmation that is up at
        // the same time gets nothing.
        return;
    }
    if (TestStore* store = TestPurchases(*scene_); store != nullptr && store->Overlay().visible) {
        if (layout.purchaseConfirm.Contains(position)) {
            replay::ConfirmPurchase(*scene_);
        } else if (layout.purchaseCancel.Contains(position)) {
            replay::CancelPurchase(*scene_);
        }
    }
}

void InputRouter::PointerDown(glm::vec2 position)
{
    position_ = position;
    if (held_) {
        return;
    }
    held_ = true;
    floating_ = false;
    pressedButton_ = ObjectRef();
    overlayPress_ = OverlayUp();
    if (overlayPress_) {
        return; // overlays act on release, like buttons
    }
    InputService* input = scene_->Service<InputService>();
    UiService* ui = scene_->Service<UiService>();
    if (input != nullptr) {
        input->PointerDown(position);
    }
    if (ui == nullptr) {
        return;
    }
    if (SceneObject* hit = ui->HitTest(position)) {
        // Climbs from the hit element to the nearest Button, since the hit may be a child of one.
        // A Canvas ends the climb, but its own object is tested for a Button first.
        for (SceneObject* o = hit; o != nullptr; o = o->Parent()) {
            if (o->GetComponent<Button>() != nullptr) {
                pressedButton_ = o->Ref();
                break;
            }
            if (o->GetComponent<Canvas>() != nullptr) {
                break;
            }
        }
        return;
    }
    const glm::vec2 window = ui->WindowSize();
    // Window y grows downwards: in a window 1920 pixels high the area starts at 1920 * 0.45 = 864.
    if (position.y >= window.y * (1.0f - kFloatingStickArea) && scene_->FindFirst<Joystick>() != nullptr) {
        floating_ = true;
        floatingBase_ = position;
    }
}

void InputRouter::PointerMove(glm::vec2 position)
{
    position_ = position;
    if (!overlayPress_) {
        if (InputService* input = scene_->Service<InputService>()) {
            input->PointerMove(position);
        }
    }
}

void InputRouter::PointerUp(glm::vec2 position)
{
    position_ = position;
    if (!held_) {
        return;
    }
    held_ = false;
    floating_ = false;
    pressedButton_ = ObjectRef();
    if (overlayPress_) {
        overlayPress_ = false;
        OverlayPress(position);
        return;
    }
    if (InputService* input = scene_->Service<InputService>()) {
        input->PointerUp(position);
    }
}

std::optional<FloatingStick> InputRouter::Floating() const
{
    if (!floating_ || !held_) {
        return std::nullopt;
    }
    const UiService* ui = scene_->Service<UiService>();
    const float radius = kFloatingStickRadius * CanvasScaleOf(ui != nullptr ? ui->WindowSize() : glm::vec2(1080.0f, 1920.0f));
    FloatingStick s;
    s.base = floatingBase_;
    s.radius = radius;
    glm::vec2 d = position_ - floatingBase_;
    // Past the rim the knob stops there: with radius 150, a drag of 300 to the right leaves it 150
    // from the base.
    if (glm::length(d) > radius) {
        d = glm::normalize(d) * radius;
    }
    s.knob = floatingBase_ + d;
    return s;
}

void InputRouter::BeforeFrame()
{
    InputService* input = scene_->Service<InputService>();
    if (input == nullptr) {
        return;
    }
    glm::vec2 stick = KeysToStick(keys_) + gamepad_;
    // A live floating stick replaces keys and gamepad, even while centred. The radius test avoids
    // dividing by zero when the window has no size.
    if (std::optional<FloatingStick> f = Floating(); f && f->radius > 0.0f) {
        stick = (f->knob - f->base) / f->radius;
        // A drag of 75 upwards with radius 150 gives y = -0.5, which becomes +0.5.
        stick.y = -stick.y; // screen y grows downwards
    }
    // Keys and gamepad pushed the same way can add up to length 2, hence the clamp. A zero vector
    // is sent as well, so letting go ends the steering.
    input->SetJoystick(ClampToUnit(stick));
}

PointerLook InputRouter::Look() const
{
    PointerLook look;
    look.position = position_;
    look.held = held_;
    look.pressedButton = pressedButton_;
    look.floatingStick = Floating();
    return look;
}

} // namespace engine::render
