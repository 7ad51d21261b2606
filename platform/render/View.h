#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

/// Where the world is seen from.
///
/// The camera is, in this order:
///   1. the first object active in the scene tagged "MainCamera";
///   2. otherwise the object of the first live Camera component;
///   3. otherwise a view from above: 14 units over and 8 behind (-z) the
///      first object tagged "Player", or the origin, looking at it.
/// The camera looks along its object's forward (+z) with the object's up as
/// up. A Camera component on the object gives the field of view, the
/// clipping planes and the background colour; without one the Camera
/// defaults apply.
///
/// The engine's frame has +x to the right of +z (seen from above, +z up the
/// screen, +x is to the right), so the view and projection are left-handed:
/// front faces of the right-handed meshes come out clockwise on screen.

namespace engine {
class Scene;
}

namespace engine::render {

struct CameraView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    /// The camera's right and up, for billboards.
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 background{0.23f, 0.27f, 0.25f};
};

/// The view for a picture of `aspect` (width / height).
CameraView FindCameraView(const Scene& scene, float aspect);

/// A view from `position` along `forward` with `up`, for a vertical field of
/// view in degrees.
CameraView MakeView(glm::vec3 position, glm::vec3 forward, glm::vec3 up, float fieldOfView, float nearPlane,
                    float farPlane, float aspect);

} // namespace engine::render
