#include "platform/effects/Camera.h"

namespace engine {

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
