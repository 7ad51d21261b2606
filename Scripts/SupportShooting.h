#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The support soldier's gun: nearest "Enemy" within 10 units, a try every
/// `shootTime` seconds, fired only when the barrel's ray first meets an
/// "Enemy". A bullet template gets the soldier's damage; any other template
/// (a grenade) is switched on instead.
class SupportShooting : public engine::Component {
public:
    float rotSpeed = 10.0f;
    engine::TemplateRef bullet;
    engine::TransformRef spawnPoint;
    float damage = 0.2f;
    float distance = 10000.0f;
    float timer = 0.3f;
    engine::ObjectRef mainEnemy;
    /// The interval between tries.
    float shootTime = 0.3f;
    /// The push given to every shot along its forward axis.
    float shootForce = 1000.0f;

    static constexpr float kSearchRadius = 10.0f;

    void MyCollisions();
    void Shoot();

    static void Describe(engine::TypeBuilder<SupportShooting>& t);

protected:
    void Tick(float deltaTime) override;

private:
    std::vector<engine::Collider*> hits_;
    std::vector<engine::SceneObject*> candidates_;
};

} // namespace game
