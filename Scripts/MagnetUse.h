#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

namespace game {

/// The magnet: a trigger sphere that follows the player and sends the gems it
/// touches flying.
class MagnetUse : public engine::Component {
public:
    engine::TransformRef player;
    /// Magnet level, 1 to 5.
    int tempMagnetLevel = 1;
    /// The sphere on the magnet's own object, looked up when it first runs.
    engine::Ref<engine::SphereCollider> _sphereCollider;
    /// Radius added by each upgrade.
    float startRadius = 2.0f;
    /// Radius restored by the reset: the sphere's radius when the magnet first ran.
    float restartRadius = 2.0f;

    /// One magnet level more (four raises at most).
    void UpgradeMagnet();
    /// Level 1 and the starting radius again.
    void SetMagnetLevelToZero();

    static void Describe(engine::TypeBuilder<MagnetUse>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void TriggerContact(const engine::Contact& contact) override;
};

} // namespace game
