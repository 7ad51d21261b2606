#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The drone's gun: nearest "Enemy" within 10 units, a try every 0.3 seconds
/// with or without a target; the bullet goes under the level root.
class DroneShooting : public engine::Component {
public:
    float rotSpeed = 10.0f;
    engine::TemplateRef bullet;
    engine::TransformRef spawnPoint;
    /// Damage given to each bullet; doubled by every drone upgrade.
    float damage = 0.2f;
    /// `damage` as it was when the drone first ran.
    float startDamage = 0.0f;
    float distance = 10000.0f;
    float timer = 0.3f;
    engine::ObjectRef mainEnemy;

    static constexpr float kSearchRadius = 10.0f;
    static constexpr float kFireInterval = 0.3f;
    static constexpr float kPushForce = 3000.0f;

    void MyCollisions();
    void Shoot();
    /// End of battle: damage back to `startDamage` and the drone hidden.
    void SetDroneZero();
    /// Whether the drone has had its first run (and so recorded `startDamage`).
    bool HasRun() const { return hasRun_; }

    static void Describe(engine::TypeBuilder<DroneShooting>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    std::vector<engine::Collider*> hits_;
    std::vector<engine::SceneObject*> candidates_;
    bool hasRun_ = false;
};

} // namespace game
