#pragma once

#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "platform/shared/ColourTarget.h"
#include "platform/shared/PointerClickHandler.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The user interface model: canvases, rect layouts, images, text labels and
/// buttons, hit testing and clicks. Headless: the renderer draws what
/// UiService::Elements() lists; nothing here knows about a window.
///
/// Coordinates. Screen points and rectangles are window pixels with the
/// origin at the top-left corner and y growing downwards (as touch and mouse
/// events report them). Layout values (anchored position, size) are canvas
/// units: pixels of the 1080 × 1920 reference resolution, also y down. An
/// anchor or pivot of (0, 0) is the top-left corner of the parent's rect,
/// (1, 1) its bottom-right corner. Layout vectors are vec3 fields; z is unused.
///
/// Scaling. A canvas covers the whole window. Its scale is
///     scale = min(windowWidth / 1080, windowHeight / 1920)
/// so that a layout made for the reference resolution always fits on screen;
/// on a wider (or taller) window the canvas is that much wider (or taller) in
/// canvas units, and elements anchored to its edges follow the edges. The
/// player's interface size (UiService::SetInterfaceScale) multiplies it.
///
/// Draw order is document order: depth first, parents before children, a
/// later sibling on top of an earlier one; canvases are ordered by sortOrder,
/// then by creation order (document order for loaded scenes).

namespace engine {

class Registry;

/// An axis-aligned rectangle in window pixels (y down). Contains() includes the
/// top-left edges and excludes the bottom-right ones.
struct Rect {
    /// Top-left and bottom-right corners.
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 Size() const { return max - min; }
    glm::vec2 Centre() const { return (min + max) * 0.5f; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A float that always lies within 0..1: every write clamps (NaN becomes 0).
/// As a registered field it is a float field, clamped when content sets it.
class UnitFloat {
public:
    UnitFloat(float value = 0.0f) { Set(value); }
    float Get() const { return value_; }
    /// Stores `value` clamped to 0..1.
    void Set(float value);
    operator float() const { return value_; }

private:
    float value_ = 0.0f;
};

namespace detail {
template <>
struct FieldTraits<UnitFloat> {
    static FieldType Describe() { return {FieldKind::Float, false, typeid(void)}; }
    static FieldValue Get(const UnitFloat& v) { return FieldValue(v.Get()); }
    static bool Set(UnitFloat& dst, const FieldValue& v)
    {
        float f = 0.0f;
        if (!FieldTraits<float>::Set(f, v)) {
            return false;
        }
        dst.Set(f);
        return true;
    }
};
} // namespace detail

/// The root of a user interface: covers the whole window and scales the
/// layouts below it (see the scaling rule at the top of this header).
class Canvas : public Component {
public:
    /// The resolution the layouts are made for (x width, y height).
    glm::vec3 referenceResolution{1080.0f, 1920.0f, 0.0f};
    /// Canvases with a higher sortOrder are drawn (and hit) on top.
    int sortOrder = 0;

    /// Window pixels per canvas unit for the current window size.
    float Scale() const;
    /// The whole window.
    Rect ScreenRect() const;

    static void Describe(TypeBuilder<Canvas>& t);
};

/// The place of an element inside its parent's rect. The parent is the nearest
/// ancestor with a RectLayout or a Canvas; objects without either are passed
/// through. The element's rect:
///     anchor box = the parent rect between anchorMin and anchorMax
///     size       = anchor box size + size × scale
///     pivot      = anchor box at `pivot` + anchoredPosition × scale
///     rect       = the box of that size placed so that `pivot` (0..1 inside
///                  the box) sits on that point, then scaled about the pivot
///                  by the object's local scale (x, y)
/// Equal anchors give a fixed-size element; anchors (0,0) and (1,1) with size
/// (0,0) stretch it over the whole parent.
class RectLayout : public Component {
public:
    /// The anchor box inside the parent's rect, 0..1 each way (y down).
    glm::vec3 anchorMin{0.5f, 0.5f, 0.0f};
    glm::vec3 anchorMax{0.5f, 0.5f, 0.0f};
    /// Offset of the pivot from its anchor point, canvas units (y down).
    glm::vec3 anchoredPosition{0.0f};
    /// Size beyond the anchor box, canvas units (the whole size when the anchors meet).
    glm::vec3 size{100.0f, 100.0f, 0.0f};
    /// The point of the element that sits on its anchored position, 0..1 inside it.
    glm::vec3 pivot{0.5f, 0.5f, 0.0f};

    /// The element's rectangle in window pixels, through its parents up to the
    /// canvas (the whole window at the current scale when there is no canvas).
    Rect ScreenRect() const;
    void SetAnchoredPosition(glm::vec2 p) { anchoredPosition = glm::vec3(p, 0.0f); }
    void SetSize(glm::vec2 s) { size = glm::vec3(s, 0.0f); }

    static void Describe(TypeBuilder<RectLayout>& t);
};

/// How an image's fill meter empties.
enum class FillDirection : uint8_t { Horizontal, Vertical, Radial };

/// A coloured (optionally sliced, filled, rounded) rectangle. A fill meter is
/// an image whose fill amount, clamped to 0..1 when set, shows a quantity.
class Image : public Component, public ColourTarget {
public:
    /// RGBA; alpha is the opacity.
    glm::vec4 colour{1.0f};
    /// "horizontal", "vertical" or "radial".
    std::string fillMethod = "horizontal";
    /// Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom,
    /// 1 top. Radial: 0 top, 1 right, 2 bottom, 3 left.
    int fillOrigin = 0;
    /// Radial fills only: the filled part grows clockwise from the origin.
    bool fillClockwise = true;
    /// Drawn as a sliced (nine-patch) rectangle with a border of `border`
    /// canvas units divided by pixelsPerUnitMultiplier.
    bool sliced = false;
    /// Border of the sliced image, canvas units at multiplier 1.
    float border = 0.0f;
    /// The sliced border factor: the larger, the thinner the border is drawn.
    float pixelsPerUnitMultiplier = 1.0f;
    /// A hint for the renderer: "rect", "rounded" or "circle".
    std::string shape = "rect";
    /// Corner radius of a "rounded" shape, canvas units.
    float cornerRadius = 0.0f;
    /// A picture name the renderer may draw inside (an icon); empty: flat colour.
    std::string sprite;
    /// Whether the image takes pointer clicks (and blocks what lies below).
    bool raycastTarget = true;

    glm::vec4 GetColour() const override { return colour; }
    void SetColour(glm::vec4 c) override { colour = c; }

    /// The stored amount, always within 0..1.
    float FillAmount() const { return fillAmount_.Get(); }
    /// Stores `amount` clamped to 0..1 (1.7 reads back exactly 1).
    void SetFillAmount(float amount) { fillAmount_.Set(amount); }
    /// fillMethod as an enum; an unknown text reads as horizontal.
    FillDirection Direction() const;
    /// The border as drawn, in canvas units: border / pixelsPerUnitMultiplier
    /// (0 when the multiplier is 0 or less).
    float DrawnBorder() const;

    static void Describe(TypeBuilder<Image>& t);

private:
    UnitFloat fillAmount_{1.0f};
};

/// Horizontal placement of a label's text in its rect (vertically centred).
enum class TextAlignment : uint8_t { Left, Centre, Right };

/// A text label.
class Text : public Component, public ColourTarget {
public:
    /// What the label shows.
    std::string text;
    /// Glyph height, canvas units.
    float fontSize = 48.0f;
    /// RGBA; alpha is the opacity.
    glm::vec4 colour{1.0f};
    /// "left", "centre" (or "center") or "right".
    std::string alignment = "centre";
    /// Labels let clicks through unless this is set.
    bool raycastTarget = false;

    const std::string& GetText() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
    glm::vec4 GetColour() const override { return colour; }
    void SetColour(glm::vec4 c) override { colour = c; }
    /// alignment as an enum; an unknown text reads as centre.
    TextAlignment Alignment() const;

    static void Describe(TypeBuilder<Text>& t);
};

/// A button: on a click, if interactable and shown, runs its bindings in order.
///
/// Bindings are three parallel lists that content sets:
///   targets[i]    the object the binding acts on
///   operations[i] "Component.Operation" - a registered operation of the first
///                 component of that type name on the target;
///                 "Operation"           - the first component of the target
///                 that registers an operation of that name;
///                 "SetActive"           - activates (argument "true") or
///                 deactivates ("false") the target object
///   arguments[i]  the argument as text, read by the operation's argument kind
///                 (int, float or string; ignored for operations without one).
///                 Missing entries read as empty.
/// A binding whose target is gone or that does not resolve is skipped with a
/// warning line ("ui: ..."); the others still run. Problems() lists them all.
class Button : public Component, public PointerClickHandler {
public:
    /// A non-interactable button ignores clicks (the renderer dims it).
    bool interactable = true;
    /// The bindings, as described above.
    std::vector<ObjectRef> targets;
    std::vector<std::string> operations;
    std::vector<std::string> arguments;

    bool IsInteractable() const { return interactable; }
    void SetInteractable(bool value) { interactable = value; }

    /// Appends a binding.
    void AddBinding(ObjectRef target, std::string operation, std::string argument = {});
    /// Removes every binding.
    void ClearBindings();
    size_t BindingCount() const { return operations.size(); }

    /// Runs the bindings in order. Does nothing (returns false) when the button
    /// is not interactable, disabled, or its object is not active in the scene.
    bool Click();
    /// Every binding that cannot run as written: "binding 2: ...". For the
    /// content checker; empty when all resolve.
    std::vector<std::string> Problems() const;

    void PointerClick() override { Click(); }

    static void Describe(TypeBuilder<Button>& t);
};

/// One element of the user interface in draw order, for the renderer and the
/// automation. The pointer is valid for the current frame only.
struct UiElement {
    SceneObject* object = nullptr;
    /// Window pixels (y down).
    Rect rect;
    /// Window pixels per canvas unit at this element (canvas scale × local scales).
    glm::vec2 scale{1.0f};
    /// Nesting depth below the canvas (the canvas object is 0).
    int depth = 0;
    /// How the element is turned on screen: every point p of `rect` is drawn
    /// at Turned(p). An element with a RectLayout turns about its pivot by the
    /// roll of its local rotation (degrees about z, anticlockwise on screen),
    /// and its children turn with it. Layout and hit testing use the unturned rect.
    float turn = 0.0f;
    glm::vec2 turnOffset{0.0f};

    /// `p` (window pixels) as drawn: turned by `turn` about the origin, then moved by turnOffset.
    glm::vec2 Turned(glm::vec2 p) const;
};

/// The window the user interface lives in, hit testing and clicks. Add one
/// per scene (AddPresentationServices in platform/Engine.h does). Without it layouts assume a
/// 1080 × 1920 window.
class UiService : public SceneService, public PointerSurface {
public:
    /// Makes itself the scene's PointerSurface.
    explicit UiService(Scene& scene);

    /// Set by the app when the window changes, and by automation.
    void SetWindowSize(glm::vec2 size);
    glm::vec2 WindowSize() const { return windowSize_; }
    /// The scale for a canvas made for `reference` (see the header comment),
    /// times the interface scale.
    float ScaleFor(glm::vec2 reference) const;
    /// The player's interface size: every canvas's scale is multiplied by it
    /// (elements keep their anchors, so they grow from the window's edges).
    /// 1 by default; values outside 0.1..10 give 1.
    void SetInterfaceScale(float scale);
    float InterfaceScale() const { return interfaceScale_; }

    /// Every element under an active canvas, in draw order (later on top).
    /// Objects not active in the scene, and everything under them, are left out.
    std::vector<UiElement> Elements() const;

    /// The topmost active element at `screenPoint` that takes clicks: one with
    /// an enabled Button, Joystick or PointerClickHandler, or an image or label
    /// whose raycastTarget is set. nullptr when there is none.
    SceneObject* HitTest(glm::vec2 screenPoint) const override;
    /// Hit tests and delivers a click to the element found (see
    /// PointerClickHandler for where it goes). Returns the object whose
    /// handlers took the click (the element or an ancestor), or nullptr.
    SceneObject* Click(glm::vec2 screenPoint);
    /// Delivers a click to `object` as if it had been hit (automation by path).
    /// False when the object is not active in the scene or nothing takes it.
    bool ClickObject(SceneObject& object) override;
    /// The element's rect and scale for the current window size.
    PointerBox BoxOf(const SceneObject& element) const override;

    /// True when the object takes pointer clicks (see HitTest).
    static bool IsHitTarget(const SceneObject& object);

private:
    /// Gives the click to the nearest object, from `object` up, with a handler.
    SceneObject* Deliver(SceneObject& object);
    /// The listener of the scene's input, if any (see InputTap).
    InputTap* Tap() const;

    Scene* scene_;
    glm::vec2 windowSize_{1080.0f, 1920.0f};
    float interfaceScale_ = 1.0f;
};

/// The rect of an element for a window of `windowSize`, without a UiService
/// (tests, tools). Same rules as RectLayout::ScreenRect.
Rect LayoutRect(const SceneObject& object, glm::vec2 windowSize);

/// Registers Canvas, RectLayout, Image, Text and Button under those names.
void RegisterUiTypes(Registry& registry);

} // namespace engine
