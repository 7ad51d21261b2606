#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// An enemy's gun: every 0.8 seconds it fires a bullet along the muzzle's
/// facing if the player stands within 6 units on that line. It does not care
/// whether its enemy is stunned or dead.
class EnemyShooting : public engine::Component {
public:
    /// The player, found by its tag when the gun first runs.
    engine::ObjectRef player;
    /// Muzzle position and firing direction.
    engine::TransformRef spawnPoint;
    engine::TemplateRef bullet;
    float timer = 0.8f;

    static constexpr float kInterval = 0.8f;
    static constexpr float kRange = 6.0f;
    static constexpr float kPushForce = 600.0f;

    void Shoot();

    static void Describe(engine::TypeBuilder<EnemyShooting>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
};

} // namespace game
