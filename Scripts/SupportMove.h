#pragma once

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

namespace game {

/// The support soldier's legs and lifetime: runs at the player while farther
/// than 5 units, stands within them, and leaves the battle after `timer`
/// seconds of scaled time from its first frame. It never turns the soldier;
/// its gun does that.
///
/// Scene contract: a RigidBody on its own object; an Animator with the bool
/// "isRun" on its first child.
class SupportMove : public engine::Component {
public:
    /// The first object tagged "Player", looked up when it first runs.
    engine::TransformRef player;
    engine::Ref<engine::RigidBody> _rigidBody;
    /// Remaining lifetime, seconds of scaled time.
    float timer = 40.0f;
    /// Running speed, units per second.
    float speed = 10.0f;
    engine::Ref<engine::Animator> _animator;

    /// Within this distance of the player the soldier stands.
    static constexpr float kHoldDistance = 5.0f;

    static void Describe(engine::TypeBuilder<SupportMove>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void PhysicsStep() override;
};

} // namespace game
