/*
 * Pushes the object's own rigid body along a randomly drawn world axis at each activation, never
 * downwards.
 */
#include "Scripts/ManExplode.h"

#include "Scripts/Services.h"

#include "platform/physics/Physics.h"

#include <iterator>

namespace game {

namespace {

constexpr glm::vec3 kDirections[] = {
    {0.0f, 1.0f, 0.0f},  // up
    {0.0f, 0.0f, 1.0f},  // forward
    {1.0f, 0.0f, 0.0f},  // right
    {-1.0f, 0.0f, 0.0f}, // left
    {0.0f, 0.0f, -1.0f}, // back
};

} // namespace

glm::vec3 ManExplode::Direction(int draw)
{
    // An index outside the table gives a zero vector, so nothing is read past its end.
    if (draw < 0 || draw >= static_cast<int>(std::size(kDirections))) {
        return glm::vec3(0.0f);
    }
    return kDirections[draw];
}

void ManExplode::Activated()
{
    const int draw = Rand(*this).Range(0, static_cast<int>(std::size(kDirections)));
    if (auto* body = GetComponent<engine::RigidBody>()) {
        // A draw of 2 gives the force (300, 0, 0).
        body->AddForce(Direction(draw) * kForce);
    }
}

} // namespace game
