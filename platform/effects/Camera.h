#pragma once

#include "platform/scene/Scene.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <optional>

/// The lens of the scene's camera. The renderer looks through the first
/// active object tagged "MainCamera" (see platform/render/View.h for the whole
/// rule); this component, on that object, says how wide it sees. Headless
/// runs carry it like any other component and ignore it.

namespace engine {

class Registry;

class Camera : public Component {
public:
    /// Vertical field of view, degrees.
    float fieldOfView = 50.0f;
    /// Distances of the near and far clipping planes, world units.
    float nearPlane = 0.3f;
    float farPlane = 300.0f;
    /// What the world is drawn on: RGB, alpha unused.
    glm::vec4 background{0.23f, 0.27f, 0.25f, 1.0f};

    static void Describe(TypeBuilder<Camera>& t);
};

/// A world point as the camera sees it: window pixels (origin top-left, y
/// down) and whether the point is in front of the camera. A point behind it
/// keeps the side it lies on (left stays left), so that a direction from the
/// view's centre towards it still points the right way.
struct WindowPoint {
    glm::vec2 position{0.0f};
    bool inFront = false;
};

/// Projects through `camera` (its object's world transform and its lens) on a
/// window of `windowSize` pixels, as the renderer draws the world.
WindowPoint ProjectToWindow(const Camera& camera, glm::vec3 world, glm::vec2 windowSize);
/// The same through the camera the renderer draws with: the object tagged
/// "MainCamera" (else the first Camera), with its Camera's lens or, when the
/// object has none, a default Camera's. Nothing when there is no such object.
std::optional<WindowPoint> ProjectThroughMainCamera(const Scene& scene, glm::vec3 world, glm::vec2 windowSize);

/// Registers Camera under that name.
void RegisterCameraTypes(Registry& registry);

} // namespace engine
