#pragma once

#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace game {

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

/// What the target searches' working distance goes back to after a search.
inline constexpr float kNoDistance = 10000.0f;

/// The target search of the player's gun, the drone, the support soldier and
/// the turret: of the objects already in `candidates` and then the enemies in
/// the sphere, the nearest that is nearer than `distance` becomes `target`
/// (which is kept when there is none), then `distance` goes back to
/// kNoDistance and `candidates` is emptied. `hits` is scratch space.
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
bool TurnAndTime(engine::Transform& self, const engine::ObjectRef& target, float fraction, float& timer,
                 float interval);

/// The frame of the player's gun and the tower, after their timer went down
/// and their target search ran: nothing while there is no target or it is no
/// farther than `deadZone` (0: none); otherwise turns `self` towards it by the
/// fraction deltaTime × rotSpeed and, when the timer has run out and the
/// target is nearer than `fireRange`, sets the timer back to `interval` and
/// returns true: the gun fires.
bool TurnAndTimeInRange(engine::Transform& self, const engine::ObjectRef& target, float fraction, float& timer,
                        float interval, float deadZone, float fireRange);

/// Where the shot of the drone, the support soldier and the turret starts:
/// a clone of `bullet` at the muzzle's pose, or nullptr when either is gone,
/// when `needsSight` and MuzzleSeesEnemy says no, or when the gun has no
/// target (the clone is then destroyed again). `underLevel` parents the clone
/// under the level root first.
engine::SceneObject* StartShot(engine::Scene& scene, const engine::ObjectRef& bullet,
                               const engine::TransformRef& spawnPoint, const engine::ObjectRef& target, bool needsSight,
                               bool underLevel);

/// Plays the gun's shot cue, when the sound manager is there.
void PlayShotSound();

} // namespace aiming

} // namespace game
