/*
 * Turns the scene's canvases into one flat list of placed elements in drawing order, then uses
 * that list to find what lies under a point and run its click handlers. Each query walks the
 * object tree afresh, carrying the parent's box and turn down to the children. The window size
 * held by the service feeds these layouts. Click picks a target and delivers to it, while
 * ClickObject skips the hit test and starts from a given object.
 */
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiLayout.h"

#include "platform/math/Math.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

/// Turned by `degrees` anticlockwise on screen (y down).
glm::vec2 Rotate(glm::vec2 p, float degrees)
{
    // With y pointing down, (1, 0) turned by 90 degrees becomes (0, -1), which is up on the
    // screen.
    const float a = glm::radians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return glm::vec2(p.x * c + p.y * s, -p.x * s + p.y * c);
}

// Maps an unturned window point to its turned place: rotate about the window origin by degrees,
// then add offset. The default leaves points where they are.
struct Turn {
    float degrees = 0.0f;
    glm::vec2 offset{0.0f};
};

/// The parent's turn followed by the element's own roll about its pivot.
Turn TurnOf(const SceneObject& object, const LayoutBox& box, const Turn& parent)
{
    const RectLayout* layout = object.GetComponent<RectLayout>();
    if (object.GetComponent<Canvas>() != nullptr) {
        return Turn{};
    }
    if (layout == nullptr) {
        return parent;
    }
    const float roll = EulerDegrees(object.GetTransform().LocalRotation()).z;
    if (roll == 0.0f) {
        return parent;
    }
    // With no parent turn, a pivot at (100, 100) and a roll of 90, the offset is (0, 200): the
    // pivot rotates to (100, -100) and the offset brings it back to (100, 100).
    const glm::vec2 pivot = box.rect.min + box.rect.Size() * glm::vec2(layout->pivot);
    // parent(R(p - pivot) + pivot) = R_parent R p + R_parent(pivot - R pivot) + offset
    return Turn{std::fmod(parent.degrees + roll, 360.0f), Rotate(pivot - Rotate(pivot, roll), parent.degrees) + parent.offset};
}

void Collect(const SceneObject& object, const LayoutBox& parent, const Turn& parentTurn, int depth, glm::vec2 window,
             std::vector<UiElement>& out)
{
    if (!object.ActiveInScene()) {
        return;
    }
    LayoutBox box = ChildBox(object, parent, window);
    const Turn turn = TurnOf(object, box, parentTurn);
    // The parent is added before its children, so later entries lie on top; HitTest relies on this
    // order and keeps the last match.
    out.push_back(UiElement{const_cast<SceneObject*>(&object), box.rect, box.scale, depth, turn.degrees, turn.offset});
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            Collect(*child, box, turn, depth + 1, window, out);
        }
    }
}

bool HasCanvasAncestor(const SceneObject& object)
{
    for (const SceneObject* o = object.Parent(); o != nullptr; o = o->Parent()) {
        if (o->GetComponent<Canvas>() != nullptr) {
            return true;
        }
    }
    return false;
}

/// The live click handlers of one object, in component order.
std::vector<ComponentRef> HandlersOf(const SceneObject& object)
{
    // References and not raw pointers, because a handler that runs may destroy one that is still
    // waiting.
    std::vector<ComponentRef> out;
    for (const auto& c : object.Components()) {
        if (c->IsActiveAndEnabled() && dynamic_cast<PointerClickHandler*>(c.get()) != nullptr) {
            out.emplace_back(c.get());
        }
    }
    return out;
}

} // namespace

UiService::UiService(Scene& scene) : scene_(&scene) { scene.ProvideService<PointerSurface>(this); }

PointerBox UiService::BoxOf(const SceneObject& element) const
{
    const LayoutBox box = LayoutOf(element, windowSize_);
    return {box.rect.Centre(), box.rect.Size(), box.scale};
}
glm::vec2 UiElement::Turned(glm::vec2 p) const { return Rotate(p, turn) + turnOffset; }

InputTap* UiService::Tap() const
{
    const InputService* input = scene_->Service<InputService>();
    return input != nullptr ? input->Tap() : nullptr;
}

void UiService::SetWindowSize(glm::vec2 size)
{
    // The tap receives the size as given, before it is raised to at least 1 in each direction: (0,
    // 500) is reported as such but stored as (1, 500).
    if (InputTap* tap = Tap()) {
        tap->WindowSized(size);
    }
    windowSize_ = glm::max(size, glm::vec2(1.0f));
}

void UiService::SetInterfaceScale(float scale)
{
    if (InputTap* tap = Tap()) {
        tap->InterfaceScaled(scale);
    }
    // NaN and nonsense fall back to the layout's own size.
    interfaceScale_ = scale > 0.1f && scale < 10.0f ? scale : 1.0f;
}

float UiService::ScaleFor(glm::vec2 reference) const
{
    return CanvasScale(windowSize_, reference) * interfaceScale_;
}

std::vector<UiElement> UiService::Elements() const
{
    std::vector<Canvas*> canvases = scene_->FindAll<Canvas>();
    // A canvas nested in another is reached through the outer one's walk; keeping it here would
    // list its elements twice.
    std::erase_if(canvases, [](Canvas* c) { return !c->IsActiveAndEnabled() || HasCanvasAncestor(c->Object()); });
    // Stable, so canvases with equal sortOrder keep the order FindAll gave them.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<UiElement> out;
    for (Canvas* canvas : canvases) {
        Collect(canvas->Object(), CanvasBox(canvas->Object(), windowSize_), Turn{}, 0, windowSize_, out);
    }
    return out;
}

bool UiService::IsHitTarget(const SceneObject& object)
{
    // One live component is enough. Handlers and joysticks count by themselves, while images and
    // text need raycastTarget; such an image blocks what lies behind it even without a handler.
    for (const auto& c : object.Components()) {
        if (!c->IsActiveAndEnabled()) {
            continue;
        }
        if (dynamic_cast<PointerClickHandler*>(c.get()) != nullptr || dynamic_cast<Joystick*>(c.get()) != nullptr) {
            return true;
        }
        if (auto* image = dynamic_cast<Image*>(c.get()); image != nullptr && image->raycastTarget) {
            return true;
        }
        if (auto* text = dynamic_cast<Text*>(c.get()); text != nullptr && text->raycastTarget) {
            return true;
        }
    }
    return false;
}

SceneObject* UiService::HitTest(glm::vec2 screenPoint) const
{
    SceneObject* hit = nullptr;
    for (const UiElement& e : Elements()) {
        if (e.rect.Contains(screenPoint) && IsHitTarget(*e.object)) {
            hit = e.object;
        }
    }
    return hit;
}

SceneObject* UiService::Click(glm::vec2 screenPoint)
{
    SceneObject* hit = HitTest(screenPoint);
    return hit != nullptr ? Deliver(*hit) : nullptr;
}

bool UiService::ClickObject(SceneObject& object)
{
    // Reported even if the delivery below finds no handler or the object is inactive.
    if (InputTap* tap = Tap()) {
        tap->ElementClicked(object);
    }
    return Deliver(object) != nullptr;
}

SceneObject* UiService::Deliver(SceneObject& object)
{
    if (!object.ActiveInScene()) {
        return nullptr;
    }
    // Climbs to the nearest object with live handlers and stops there, so a click on a button's
    // label reaches the button but nothing above it.
    for (SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        std::vector<ComponentRef> handlers = HandlersOf(*o);
        if (!handlers.empty()) {
            for (const ComponentRef& ref : handlers) {
                // Handlers run even if an earlier one hid the object: they all
                // heard the same click.
                if (Component* c = ref.Get()) {
                    dynamic_cast<PointerClickHandler*>(c)->PointerClick();
                }
            }
            return o;
        }
        // Checked after the handlers, so one on the canvas itself still hears the click, but
        // nothing outside the canvas does.
        if (o->GetComponent<Canvas>() != nullptr) {
            break;
        }
    }
    return nullptr;
}

} // namespace engine
