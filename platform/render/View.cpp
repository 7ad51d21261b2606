/*
 * Chooses where the scene is seen from and builds the matrices for it. FindCameraView settles on
 * an object and lens values, and MakeView repairs unusable input and derives the matrices and
 * axes. The background is filled in afterwards, since MakeView leaves it at its default.
 */
#include "platform/render/View.h"

#include "platform/effects/Camera.h"
#include "platform/scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine::render {

CameraView MakeView(glm::vec3 position, glm::vec3 forward, glm::vec3 up, float fieldOfView, float nearPlane,
                    float farPlane, float aspect)
{
    CameraView v;
    // Normalising a zero vector would spread NaN through every matrix.
    if (glm::length(forward) < 1e-6f) {
        forward = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    forward = glm::normalize(forward);
    if (glm::length(glm::cross(forward, up)) < 1e-6f) {
        // Looking straight along `up`: any perpendicular will do; +z keeps
        // "forward" at the top of the screen for a camera looking down.
        up = std::abs(forward.z) < 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    }
    // The projection needs a positive near plane and a far plane beyond it: near 0.5 with far 0.3
    // becomes 0.5 and 1.0.
    nearPlane = std::max(nearPlane, 1e-3f);
    farPlane = std::max(farPlane, nearPlane * 2.0f);
    const float fov = glm::radians(std::clamp(fieldOfView, 1.0f, 170.0f));
    v.position = position;
    v.forward = forward;
    v.view = glm::lookAtLH(position, position + forward, up);
    v.projection = glm::perspectiveLH_NO(fov, std::max(aspect, 1e-3f), nearPlane, farPlane);
    v.viewProjection = v.projection * v.view;
    // glm indexes by column first, so these pick the view matrix's first two rows, the camera's
    // axes in world space. This up is perpendicular to forward, which the argument need not be.
    v.right = glm::vec3(v.view[0][0], v.view[1][0], v.view[2][0]);
    v.up = glm::vec3(v.view[0][1], v.view[1][1], v.view[2][1]);
    return v;
}

CameraView FindCameraView(const Scene& scene, float aspect)
{
    const SceneObject* cameraObject = scene.FindWithTag("MainCamera");
    if (cameraObject == nullptr) {
        if (const Camera* c = scene.FindFirst<Camera>()) {
            cameraObject = &c->Object();
        }
    }
    // Starts with the defaults, which remain when a tagged object has no Camera; no other object's
    // lens is borrowed.
    Camera lens;
    if (cameraObject != nullptr) {
        if (const Camera* c = cameraObject->GetComponent<Camera>()) {
            lens.fieldOfView = c->fieldOfView;
            lens.nearPlane = c->nearPlane;
            lens.farPlane = c->farPlane;
            lens.background = c->background;
        }
    }
    CameraView v;
    if (cameraObject != nullptr) {
        const Transform& t = cameraObject->GetTransform();
        v = MakeView(t.Position(), t.Forward(), t.Up(), lens.fieldOfView, lens.nearPlane, lens.farPlane, aspect);
    } else {
        glm::vec3 target(0.0f);
        if (const SceneObject* player = scene.FindWithTag("Player")) {
            target = player->GetTransform().Position();
        }
        const glm::vec3 eye = target + glm::vec3(0.0f, 14.0f, -8.0f);
        v = MakeView(eye, target - eye, glm::vec3(0.0f, 1.0f, 0.0f), lens.fieldOfView, lens.nearPlane, lens.farPlane,
                     aspect);
    }
    v.background = glm::vec3(lens.background);
    return v;
}

} // namespace engine::render
