#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The turret's gun: nearest "Enemy" within 10 units, a try every 0.3
/// seconds, fired only when the barrel's ray first meets an "Enemy".
class TurretAttack : public engine::Component {
public:
    float rotSpeed = 10.0f;
    engine::TemplateRef bullet;
    engine::TransformRef spawnPoint;
    float damage = 0.2f;
    float distance = 10000.0f;
    float timer = 0.3f;
    engine::ObjectRef mainEnemy;

    static constexpr float kSearchRadius = 10.0f;
    static constexpr float kFireInterval = 0.3f;
    static constexpr float kPushForce = 1000.0f;

    void MyCollisions();
    void Shoot();

    static void Describe(engine::TypeBuilder<TurretAttack>& t);

protected:
    void Tick(float deltaTime) override;

private:
    std::vector<engine::Collider*> hits_;
    std::vector<engine::SceneObject*> candidates_;
};

} // namespace game
