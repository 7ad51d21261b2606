/*
 * Turns a world point into window pixels by building the view and projection matrices from a
 * transform and a Camera lens. Both public functions end in the same Project helper:
 * ProjectToWindow passes the given camera's own transform, while ProjectThroughMainCamera first
 * looks up which object to see through. Nothing is cached, so each call reads the current
 * transform and lens.
 */
#include "platform/effects/Camera.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

WindowPoint Project(const Transform& t, const Camera& camera, glm::vec3 world, glm::vec2 windowSize)
{
    const glm::vec3 eye = t.Position();
    glm::vec3 forward = t.Forward();
    glm::vec3 up = t.Up();
    // lookAtLH normalises the cross product of forward and up, so parallel vectors would fill the
    // matrix with NaN. The replacement is a world axis that forward does not run along.
    if (glm::length(glm::cross(forward, up)) < 1e-6f) {
        up = std::abs(forward.z) < 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    }
    // perspectiveLH_NO divides by far minus near, so near stays above zero and far at least twice
    // as large.
    const float nearPlane = std::max(camera.nearPlane, 1e-3f);
    const float farPlane = std::max(camera.farPlane, nearPlane * 2.0f);
    const float aspect = windowSize.y > 0.0f ? windowSize.x / windowSize.y : 1.0f;
    const glm::mat4 view = glm::lookAtLH(eye, eye + forward, up);
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 170.0f)),
                                                       std::max(aspect, 1e-3f), nearPlane, farPlane);
    const glm::vec4 clip = projection * view * glm::vec4(world, 1.0f);
    WindowPoint out;
    out.inFront = clip.w > 0.0f;
    // Behind the camera a plain division would flip the point through the
    // centre: dividing by |w| keeps it on the side it lies.
    const float w = std::max(std::abs(clip.w), 1e-6f);
    const glm::vec2 ndc(clip.x / w, clip.y / w);
    // The y term is flipped because window y grows downwards. In an 800 by 600 window, (0, 0)
    // lands at (400, 300) and y = 1 at pixel row 0.
    out.position = glm::vec2((ndc.x * 0.5f + 0.5f) * windowSize.x, (0.5f - ndc.y * 0.5f) * windowSize.y);
    return out;
}

} // namespace

WindowPoint ProjectToWindow(const Camera& camera, glm::vec3 world, glm::vec2 windowSize)
{
    return Project(camera.Object().GetTransform(), camera, world, windowSize);
}

std::optional<WindowPoint> ProjectThroughMainCamera(const Scene& scene, glm::vec3 world, glm::vec2 windowSize)
{
    const SceneObject* cameraObject = scene.FindWithTag("MainCamera");
    if (cameraObject == nullptr) {
        if (const Camera* c = scene.FindFirst<Camera>()) {
            cameraObject = &c->Object();
        }
    }
    if (cameraObject == nullptr) {
        return std::nullopt;
    }
    const Camera* lens = cameraObject->GetComponent<Camera>();
    const Camera defaults;
    return Project(cameraObject->GetTransform(), lens != nullptr ? *lens : defaults, world, windowSize);
}

void Camera::Describe(TypeBuilder<Camera>& t)
{
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearPlane", &Camera::nearPlane)
        .Field("farPlane", &Camera::farPlane)
        .Field("background", &Camera::background);
}

void RegisterCameraTypes(Registry& registry)
{
    registry.Add<Camera>("Camera");
}

} // namespace engine
