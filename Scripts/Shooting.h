#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// The player's gun. Every frame it looks for the nearest "Enemy" within
/// 11.89 units, turns towards its target and fires a bullet (two from player
/// level 6, bigger ones from level 11) every 0.3 seconds while the target is
/// closer than 15. A target is held until another enemy is found or it is
/// destroyed, also after it left the sphere or lost its tag.
class Shooting : public engine::Component {
public:
    /// Each frame the aim turns by scaled frame time × rotSpeed of the remaining angle.
    float rotSpeed = 10.0f;
    /// The bullet: a rigid body and a Bullet component.
    engine::TemplateRef bullet;
    /// Where bullets appear.
    engine::TransformRef spawnPoint;
    /// Bullets take this transform's world rotation.
    engine::TransformRef gun;
    /// Damage given to every bullet fired; raised by the bullet upgrade.
    float damage = 1.0f;
    /// `damage` as it was when the gun first ran.
    float startDamage = 0.0f;
    /// Working value of the search: the nearest distance so far.
    float distance = 10000.0f;
    /// Time until a shot may be fired; keeps falling below 0 while idle.
    float timer = 0.3f;
    /// The current target.
    engine::ObjectRef mainEnemy;
    /// Candidates of the current search; empty between searches.
    std::vector<engine::ObjectRef> enemies;

    static constexpr float kSearchRadius = 11.89f;
    static constexpr float kFireRange = 15.0f;
    static constexpr float kFireInterval = 0.3f;
    static constexpr float kPushForce = 2000.0f;
    /// Half the gap between the two bullets of a double shot, along world x.
    static constexpr float kPairOffset = 0.25f;
    static constexpr int kDoubleShotLevel = 6;
    static constexpr int kBigBulletLevel = 11;
    static constexpr float kBigBulletGrowth = 0.2f;

    /// The target search: the nearest "Enemy" in the sphere becomes `mainEnemy`.
    void MyCollisions();
    /// Fires one shot.
    void Shoot();

    static void Describe(engine::TypeBuilder<Shooting>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    std::vector<engine::Collider*> hits_;
    std::vector<engine::SceneObject*> candidates_;
};

} // namespace game
