/*
 * Turns canvas and layout fields into rectangles in window pixels. LayoutOf collects an object's
 * ancestors up to the nearest canvas, then walks back down, with ChildBox passing each parent's
 * box and scale to the next level. ScreenRect and LayoutRect are thin entries to that walk. The
 * rest clamps fill amounts, maps text settings to enums and registers the component types with
 * their fields.
 */
#include "platform/ui/Ui.h"

#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {

void UnitFloat::Set(float value)
{
    // NaN fails both comparisons; it must not reach a fill meter.
    value_ = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

// ---- Canvas -------------------------------------------------------------------

float Canvas::Scale() const
{
    const UiService* ui = GetScene().Service<UiService>();
    glm::vec2 window = ui != nullptr ? ui->WindowSize() : kDefaultWindowSize;
    return CanvasScale(window, glm::vec2(referenceResolution)) * (ui != nullptr ? ui->InterfaceScale() : 1.0f);
}

Rect Canvas::ScreenRect() const
{
    const UiService* ui = GetScene().Service<UiService>();
    return Rect{glm::vec2(0.0f), ui != nullptr ? ui->WindowSize() : kDefaultWindowSize};
}

void Canvas::Describe(TypeBuilder<Canvas>& t)
{
    t.Field("referenceResolution", &Canvas::referenceResolution).Field("sortOrder", &Canvas::sortOrder);
}

// ---- RectLayout -------------------------------------------------------------------

Rect RectLayout::ScreenRect() const
{
    const UiService* ui = GetScene().Service<UiService>();
    return LayoutRect(Object(), ui != nullptr ? ui->WindowSize() : kDefaultWindowSize);
}

void RectLayout::Describe(TypeBuilder<RectLayout>& t)
{
    t.Field("anchorMin", &RectLayout::anchorMin)
        .Field("anchorMax", &RectLayout::anchorMax)
        .Field("anchoredPosition", &RectLayout::anchoredPosition)
        .Field("size", &RectLayout::size)
        .Field("pivot", &RectLayout::pivot);
}

// ---- Image ------------------------------------------------------------------------

FillDirection Image::Direction() const
{
    if (fillMethod == "vertical") {
        return FillDirection::Vertical;
    }
    if (fillMethod == "radial") {
        return FillDirection::Radial;
    }
    return FillDirection::Horizontal;
}

// A border of 12 with a multiplier of 3 is drawn 4 units wide. The test also turns a NaN
// multiplier into 0 and avoids dividing by zero.
float Image::DrawnBorder() const
{
    return pixelsPerUnitMultiplier > 0.0f ? border / pixelsPerUnitMultiplier : 0.0f;
}

void Image::Describe(TypeBuilder<Image>& t)
{
    t.Field("colour", &Image::colour)
        .Field("fillAmount", &Image::fillAmount_)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("sliced", &Image::sliced)
        .Field("border", &Image::border)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier)
        .Field("shape", &Image::shape)
        .Field("cornerRadius", &Image::cornerRadius)
        .Field("sprite", &Image::sprite)
        .Field("raycastTarget", &Image::raycastTarget);
    t.Operation("SetFillAmount", &Image::SetFillAmount);
}

// ---- Text ---------------------------------------------------------------------------

TextAlignment Text::Alignment() const
{
    if (alignment == "left") {
        return TextAlignment::Left;
    }
    if (alignment == "right") {
        return TextAlignment::Right;
    }
    return TextAlignment::Centre;
}

void Text::Describe(TypeBuilder<Text>& t)
{
    t.Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("colour", &Text::colour)
        .Field("alignment", &Text::alignment)
        .Field("raycastTarget", &Text::raycastTarget);
    t.Operation("SetText", &Text::SetText);
}

// ---- layout -------------------------------------------------------------------------

float CanvasScale(glm::vec2 window, glm::vec2 reference)
{
    if (reference.x <= 0.0f || reference.y <= 0.0f) {
        return 1.0f;
    }
    return std::min(window.x / reference.x, window.y / reference.y);
}

namespace {

/// The player's interface size of the scene an object lives in.
float InterfaceScaleOf(const SceneObject& object)
{
    const UiService* ui = object.GetScene().Service<UiService>();
    return ui != nullptr ? ui->InterfaceScale() : 1.0f;
}

} // namespace

// Takes no parent box: a canvas starts afresh from the whole window even when it is nested in
// another element.
LayoutBox CanvasBox(const SceneObject& canvasObject, glm::vec2 window)
{
    glm::vec2 reference = kReferenceResolution;
    if (const Canvas* canvas = canvasObject.GetComponent<Canvas>()) {
        reference = glm::vec2(canvas->referenceResolution);
    }
    const float s = CanvasScale(window, reference) * InterfaceScaleOf(canvasObject);
    return LayoutBox{Rect{glm::vec2(0.0f), window}, glm::vec2(s)};
}

// Worked example: parent 1080 by 1920 at scale 1, anchors and pivot 0.5, size 100, no offset. The
// pivot point is (540, 960) and the rect runs from (490, 910) to (590, 1010). With a local scale
// of 2 it runs from (440, 860) to (640, 1060), around the same point.
LayoutBox PlaceElement(const RectLayout& layout, const LayoutBox& parent, glm::vec2 localScale)
{
    const glm::vec2 parentSize = parent.rect.Size();
    const glm::vec2 anchorMin = parent.rect.min + parentSize * glm::vec2(layout.anchorMin);
    const glm::vec2 anchorMax = parent.rect.min + parentSize * glm::vec2(layout.anchorMax);
    const glm::vec2 pivot(layout.pivot);
    // The offset uses the parent's scale alone; including the local scale would shift the pivot
    // whenever the element is scaled.
    const glm::vec2 pivotPoint =
        anchorMin + (anchorMax - anchorMin) * pivot + glm::vec2(layout.anchoredPosition) * parent.scale;
    const glm::vec2 size = ((anchorMax - anchorMin) + glm::vec2(layout.size) * parent.scale) * localScale;
    // Children receive the combined scale, so their offsets and sizes grow with this element.
    return LayoutBox{Rect{pivotPoint - size * pivot, pivotPoint + size * (glm::vec2(1.0f) - pivot)},
                     parent.scale * localScale};
}

// Canvas is tested first, so a RectLayout on the same object has no effect on its box. An object
// with neither hands on its parent's box unchanged, and its local scale is not applied.
LayoutBox ChildBox(const SceneObject& object, const LayoutBox& parent, glm::vec2 window)
{
    if (object.GetComponent<Canvas>() != nullptr) {
        return CanvasBox(object, window);
    }
    if (const RectLayout* layout = object.GetComponent<RectLayout>()) {
        return PlaceElement(*layout, parent, glm::vec2(object.GetTransform().LocalScale()));
    }
    return parent;
}

LayoutBox LayoutOf(const SceneObject& object, glm::vec2 window)
{
    // Parents first, so collect the chain up to the nearest canvas.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        chain.push_back(o);
        if (o->GetComponent<Canvas>() != nullptr) {
            break;
        }
    }
    const float s = CanvasScale(window, kReferenceResolution) * InterfaceScaleOf(object);
    // The starting box matters only when no canvas was found; otherwise the first step of the loop
    // replaces it with the canvas's own.
    LayoutBox box{Rect{glm::vec2(0.0f), window}, glm::vec2(s)};
    // The chain was filled from the object upwards, so it is read backwards to have each parent's
    // box ready before its child needs it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        box = ChildBox(**it, box, window);
    }
    return box;
}

Rect LayoutRect(const SceneObject& object, glm::vec2 windowSize)
{
    return LayoutOf(object, windowSize).rect;
}

void RegisterUiTypes(Registry& registry)
{
    // These names are what button bindings compare with the part before the dot, and renaming one
    // breaks content that uses it.
    registry.Add<Canvas>("Canvas");
    registry.Add<RectLayout>("RectLayout");
    registry.Add<Image>("Image");
    registry.Add<Text>("Text");
    registry.Add<Button>("Button");
}

} // namespace engine
