#pragma once

#include "platform/effects/Effects.h"
#include "platform/scene/Scene.h"

namespace game {

/// A helicopter bomb: the first ordinary enemy it touches is replaced by a
/// body object (no gem), the ground just makes it explode; bosses and
/// everything else are passed through. The blast itself hurts nothing.
///
/// Scene contract: a RigidBody and a trigger collider on its own object.
class BombMove : public engine::Component {
public:
    /// The explosion to clone.
    engine::Ref<engine::ParticleEffect> explode;

    static constexpr float kEnemyBlastHeight = 2.0f;
    static constexpr float kGroundBlastHeight = 3.0f;

    static void Describe(engine::TypeBuilder<BombMove>& t);

protected:
    void TriggerContact(const engine::Contact& contact) override;

private:
    void Blast(float height);
};

} // namespace game
