#pragma once

// Layout arithmetic shared by the user-interface sources; not part of the
// public interface (include platform/ui/Ui.h).

#include "platform/ui/Ui.h"

namespace engine {

inline constexpr glm::vec2 kReferenceResolution{1080.0f, 1920.0f};
inline constexpr glm::vec2 kDefaultWindowSize{1080.0f, 1920.0f};

/// A placed element: its rect and the window pixels per canvas unit inside it.
struct LayoutBox {
    Rect rect;
    glm::vec2 scale{1.0f};
};

float CanvasScale(glm::vec2 window, glm::vec2 reference);
/// The whole window at the scale of the canvas on `canvasObject`.
LayoutBox CanvasBox(const SceneObject& canvasObject, glm::vec2 window);
LayoutBox PlaceElement(const RectLayout& layout, const LayoutBox& parent, glm::vec2 localScale);
/// The box of `object` inside its parent's box: a canvas restarts at the
/// window, a RectLayout places it, anything else passes the parent's box on.
LayoutBox ChildBox(const SceneObject& object, const LayoutBox& parent, glm::vec2 window);
/// The box of `object` through its parents up to the nearest canvas.
LayoutBox LayoutOf(const SceneObject& object, glm::vec2 window);

} // namespace engine
