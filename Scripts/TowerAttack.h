#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The tower's gun: looks 25 units around, takes the first "Enemy" the query
/// returns if it is farther than 10, and only turns to and fires at a target
/// that is farther than 10.
class TowerAttack : public engine::Component {
public:
    float rotSpeed = 10.0f;
    engine::TemplateRef bullet;
    engine::TransformRef spawnPoint;
    float damage = 0.2f;
    /// Kept for content; the tower's choice does not use it.
    float distance = 10000.0f;
    float timer = 0.3f;
    engine::ObjectRef mainEnemy;

    static constexpr float kSearchRadius = 25.0f;
    /// Enemies this close are neither chosen, turned to nor fired at.
    static constexpr float kDeadZone = 10.0f;
    static constexpr float kFireInterval = 0.3f;
    static constexpr float kPushForce = 2000.0f;

    void MyCollisions();
    void Shoot();

    static void Describe(engine::TypeBuilder<TowerAttack>& t);

protected:
    void Tick(float deltaTime) override;

private:
    std::vector<engine::Collider*> hits_;
    std::vector<engine::SceneObject*> candidates_;
};

} // namespace game
