#pragma once

#include "platform/scene/Scene.h"

#include <glm/vec4.hpp>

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

/// Registers Camera under that name.
void RegisterCameraTypes(Registry& registry);

} // namespace engine
