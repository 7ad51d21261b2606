#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <glm/vec3.hpp>

#include <cstdint>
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
    float distance = kNoDistance;
    /// Time until a shot may be fired; keeps falling below 0 while idle.
    float timer = 0.3f;
    /// The current target.
    engine::ObjectRef mainEnemy;
    /// Candidates of the current search; empty between searches.
    std::vector<engine::ObjectRef> enemies;

    static constexpr float kNoDistance = 10000.0f;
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
};

/// What the guns of the player's side share.
namespace aiming {

/// Layer bit of colliders that muzzle rays look past: bullets in flight and
/// gems belong in it, so that a gun's own shots do not block its line test.
inline constexpr uint32_t kRayIgnoredLayer = 1u << 1;
/// The mask of every muzzle ray: everything but kRayIgnoredLayer.
inline constexpr uint32_t kRayMask = ~kRayIgnoredLayer;

/// Appends the object of every collider tagged "Enemy" that overlaps the
/// sphere, in the order of the query (an enemy with several colliders comes
/// several times). `hits` is scratch space.
void CollectEnemies(const engine::Scene& scene, glm::vec3 centre, float radius, std::vector<engine::Collider*>& hits,
                    std::vector<engine::SceneObject*>& out);

/// The candidate strictly nearer to `from` than `distance`, earlier ones
/// winning ties; `distance` becomes its distance. nullptr when none is nearer.
engine::SceneObject* Nearest(const std::vector<engine::SceneObject*>& candidates, glm::vec3 from, float& distance);

/// The target search of the drone, the support soldier and the turret: the
/// nearest enemy in the sphere that is nearer than `distance` becomes `target`
/// (which is kept when there is none), then `distance` goes back to 10000.
/// `hits` and `candidates` are scratch space.
void RetargetNearest(const engine::Scene& scene, glm::vec3 centre, float radius, std::vector<engine::Collider*>& hits,
                     std::vector<engine::SceneObject*>& candidates, float& distance, engine::ObjectRef& target);

/// Turns `self` towards `target` by the fraction deltaTime × rotSpeed (clamped to 0..1).
void TurnTowards(engine::Transform& self, glm::vec3 target, float fraction);

/// The level root that bullets, enemies and gems are parented under, or nullptr.
engine::SceneObject* LevelRoot();

/// Parents `clone` under the level root, keeping its world pose; stays at the
/// root of the scene when there is no level.
void ParentUnderLevel(engine::SceneObject& clone);

/// Adds a continuous force along the clone's forward axis, if it has a body.
void Push(engine::SceneObject& clone, float force);

/// Sets the Bullet damage of a clone; false when the clone carries no Bullet.
bool SetBulletDamage(engine::SceneObject& clone, float damage);

/// The ray gate of the turret and the support soldier: a ray from the muzzle
/// along its forward axis that first hits a body tagged "Enemy".
bool MuzzleSeesEnemy(const engine::Scene& scene, const engine::Transform& muzzle);

/// The frame of the drone, the support soldier and the turret, after their
/// timer went down and their target search ran: turns `self` towards the
/// target, if there is one, by the fraction deltaTime × rotSpeed; true when
/// the timer has run out (it is then set back to `interval`) and the gun
/// tries a shot.
bool TurnAndTime(engine::Transform& self, const engine::ObjectRef& target, float fraction, float& timer, float interval);

/// Where the shot of the drone, the support soldier and the turret starts:
/// a clone of `bullet` at the muzzle's pose, or nullptr when either is gone,
/// when `needsSight` and MuzzleSeesEnemy says no, or when the gun has no
/// target (the clone is then destroyed again). `underLevel` parents the clone
/// under the level root first.
engine::SceneObject* StartShot(engine::Scene& scene, const engine::ObjectRef& bullet, const engine::TransformRef& spawnPoint,
                               const engine::ObjectRef& target, bool needsSight, bool underLevel);

/// Plays the gun's shot cue, when the sound manager is there.
void PlayShotSound();

} // namespace aiming

} // namespace game
