#pragma once

#include "platform/animation/Animator.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

namespace game {

/// Drives the soldier from the on-screen joystick and turns the separate legs
/// model so that they run forwards or backwards relative to where the upper
/// body aims.
class PlayerMove : public engine::Component {
public:
    engine::Ref<engine::Joystick> _joystick;
    /// Run speed at full deflection, world units per second.
    float speed = 1.0f;
    /// The legs model; not a child of the player, moved onto it every frame.
    engine::ObjectRef legs;
    /// Looked up when it first runs.
    engine::Ref<engine::RigidBody> _rigidBody;
    /// On the first child of the first child of `legs`; looked up when it first runs.
    engine::Ref<engine::Animator> _animator;

    static void Describe(engine::TypeBuilder<PlayerMove>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void PhysicsStep() override;

private:
    glm::vec2 Stick() const;
};

} // namespace game
