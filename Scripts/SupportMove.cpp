/*
 * Moves the soldier by setting its body's velocity and removes it when its time is up. FirstRun
 * finds the player, the body and the animator; PhysicsStep reads them through references on each
 * step, while Tick only counts down the lifetime.
 */
#include "Scripts/SupportMove.h"

#include <glm/geometric.hpp>

#include <string>

namespace game {

namespace {

const std::string kIsRun = "isRun";

} // namespace

void SupportMove::Describe(engine::TypeBuilder<SupportMove>& t)
{
    t.Field("player", &SupportMove::player)
        .Field("_rigidBody", &SupportMove::_rigidBody)
        .Field("timer", &SupportMove::timer)
        .Field("speed", &SupportMove::speed)
        .Field("_animator", &SupportMove::_animator);
}

void SupportMove::FirstRun()
{
    if (engine::SceneObject* found = GetScene().FindWithTag("Player")) {
        player = found->Ref();
    }
    _rigidBody = GetComponent<engine::RigidBody>();
    if (engine::SceneObject* first = Object().Child(0)) {
        _animator = first->GetComponent<engine::Animator>();
    }
}

void SupportMove::Tick(float deltaTime)
{
    // Scaled time: a soldier won while the wheel still pauses the battle
    // starts counting only once the battle runs again.
    timer -= deltaTime;
    if (timer <= 0.0f) {
        GetScene().Destroy(Object());
    }
}

void SupportMove::PhysicsStep()
{
    engine::RigidBody* body = _rigidBody.Get();
    engine::Transform* target = player.Get();
    // Without a body or a player the soldier is not steered, but Tick still ends its life.
    if (body == nullptr || target == nullptr) {
        return;
    }
    engine::Animator* animator = _animator.Get();
    const glm::vec3 own = GetTransform().Position();
    const glm::vec3 toPlayer = target->Position() - own;
    const float distance = glm::length(toPlayer);
    const glm::vec3 velocity = body->Velocity();
    // Beyond this test the distance is above 5, so the division below cannot be by zero.
    if (distance > kHoldDistance) {
        if (animator != nullptr) {
            animator->SetBool(kIsRun, true);
        }
        // The 3D direction: a height difference takes its share of the speed.
        const glm::vec3 direction = toPlayer / distance;
        // The body keeps its own vertical speed, so falling goes on. With the player 6 units away
        // along x and 8 above, the distance is 10, direction.x is 0.6, and a speed of 10 gives
        // only 6 units per second along the ground.
        body->SetVelocity(glm::vec3(direction.x * speed, velocity.y, direction.z * speed));
    } else {
        body->SetVelocity(glm::vec3(0.0f, velocity.y, 0.0f));
        if (animator != nullptr) {
            animator->SetBool(kIsRun, false);
        }
    }
}

} // namespace game
