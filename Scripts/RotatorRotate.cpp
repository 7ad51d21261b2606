#include "Scripts/RotatorRotate.h"

#include <glm/gtc/quaternion.hpp>

namespace game {

void RotatorRotate::Tick(float deltaTime)
{
    engine::Transform& transform = GetTransform();
    const glm::quat turn = glm::angleAxis(glm::radians(deltaTime * kDegreesPerSecond), glm::vec3(0.0f, 1.0f, 0.0f));
    // Multiplied on the right: the turn is about the object's own up axis.
    transform.SetLocalRotation(glm::normalize(transform.LocalRotation() * turn));
}

} // namespace game
