#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// A falling air-strike bomb. Where it meets the ground it leaves a scorch
/// decal, replaces every ordinary enemy within 4 units by a corpse (no gem,
/// no death sequence), takes 3 health off each boss within reach, and is gone.
class AirBombBehaviour : public engine::Component {
public:
    /// The scorch decal template cloned where the bomb lands.
    engine::TemplateRef explodeDecal;
    /// The bomb's own body, looked up when it first runs.
    engine::Ref<engine::RigidBody> _rigidbody;

    static constexpr float kFallForce = 2000.0f;
    static constexpr float kBlastRadius = 4.0f;
    static constexpr float kBossDamage = 3.0f;
    /// The decal lies this far above the ground object's height.
    static constexpr float kDecalLift = 0.01f;

    static void Describe(engine::TypeBuilder<AirBombBehaviour>& t);

protected:
    void FirstRun() override;
    void TriggerContact(const engine::Contact& contact) override;

private:
    void Land(const engine::SceneObject& ground);

    std::vector<engine::Collider*> hits_;
    /// Bosses already hit by this bomb: a boss with several colliders is
    /// listed once per collider.
    std::vector<engine::ObjectId> bossesHit_;
};

} // namespace game
