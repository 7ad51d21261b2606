/*
 * Provides the steps of a gun's frame as free functions: find the nearest enemy, turn and test the
 * timer, start a clone of the bullet, then set its damage and push it. The functions keep no
 * state; timer, target, working distance and scratch lists belong to the gun and are changed
 * through references. The timer functions only test and rearm the timer, so the caller must count
 * it down first.
 */
#include "Scripts/Aiming.h"

#include "Scripts/AudioController.h"
#include "Scripts/Bullet.h"
#include "Scripts/GameSettings.h"
#include "platform/math/Math.h"

#include <glm/geometric.hpp>

#include <limits>

namespace game {

namespace aiming {

void CollectEnemies(const engine::Scene& scene, glm::vec3 centre, float radius, std::vector<engine::Collider*>& hits,
                    std::vector<engine::SceneObject*>& out)
{
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(scene);
    if (world == nullptr) {
        return;
    }
    world->OverlapSphere(centre, radius, hits);
    for (engine::Collider* collider : hits) {
        engine::SceneObject& object = collider->Object();
        if (object.CompareTag("Enemy")) {
            out.push_back(&object);
        }
    }
}

// `distance` is both the limit going in and the result coming out. Starting from 10000 with
// candidates at 7, 4 and 4, it falls to 7, then 4, and the first of the two at 4 is returned.
// Candidates must not be null.
engine::SceneObject* Nearest(const std::vector<engine::SceneObject*>& candidates, glm::vec3 from, float& distance)
{
    engine::SceneObject* nearest = nullptr;
    for (engine::SceneObject* candidate : candidates) {
        const float d = glm::distance(from, candidate->GetTransform().Position());
        // Strictly nearer: of two at the same distance the earlier one stays.
        if (d < distance) {
            distance = d;
            nearest = candidate;
        }
    }
    return nearest;
}

void RetargetNearest(const engine::Scene& scene, glm::vec3 centre, float radius, std::vector<engine::Collider*>& hits,
                     std::vector<engine::SceneObject*>& candidates, float& distance, engine::ObjectRef& target)
{
    CollectEnemies(scene, centre, radius, hits, candidates);
    // A target that is kept may have left the sphere since; TurnAndTimeInRange therefore measures
    // its distance anew.
    if (engine::SceneObject* nearest = Nearest(candidates, centre, distance)) {
        target = nearest;
    }
    // Nearest leaves the winner's distance here. Without the reset, a search that found an enemy
    // at 4 would make the next one ignore an enemy at 6.
    distance = kNoDistance;
    candidates.clear();
}

void TurnTowards(engine::Transform& self, glm::vec3 target, float fraction)
{
    // Each call covers a share of the angle still left: at a fraction of 0.1, a gap of 90 degrees
    // shrinks by 9, then by 8.1, so the turn slows as it closes in.
    const glm::quat wanted = engine::LookRotation(target - self.Position());
    self.SetRotation(engine::Slerp(self.Rotation(), wanted, fraction));
}

engine::SceneObject* LevelRoot()
{
    return GameSettings::singletone == nullptr ? nullptr : GameSettings::singletone->tempLevel.Get();
}

void ParentUnderLevel(engine::SceneObject& clone)
{
    if (engine::SceneObject* level = LevelRoot()) {
        clone.SetParent(level, true);
    }
}

void Push(engine::SceneObject& clone, float force)
{
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(clone.GetTransform().Forward() * force, engine::ForceMode::Force);
    }
}

bool SetBulletDamage(engine::SceneObject& clone, float damage)
{
    auto* bullet = clone.GetComponent<Bullet>();
    if (bullet == nullptr) {
        return false;
    }
    bullet->damage = damage;
    return true;
}

bool MuzzleSeesEnemy(const engine::Scene& scene, const engine::Transform& muzzle)
{
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(scene);
    engine::RaycastHit hit;
    // The ray has no length limit, and only its first hit counts: an enemy behind a wall is not
    // seen.
    if (world == nullptr ||
        !world->Raycast(muzzle.Position(), muzzle.Forward(), hit, std::numeric_limits<float>::infinity(), kRayMask)) {
        return false;
    }
    return hit.bodyObject != nullptr && hit.bodyObject->CompareTag("Enemy");
}

bool TurnAndTime(engine::Transform& self, const engine::ObjectRef& target, float fraction, float& timer, float interval)
{
    if (engine::SceneObject* aim = target.Get()) {
        TurnTowards(self, aim->GetTransform().Position(), fraction);
    }
    if (timer > 0.0f) {
        return false;
    }
    // The timer is rearmed with or without a target, so a shot that StartShot then refuses still
    // costs a full interval.
    timer = interval;
    return true;
}

bool TurnAndTimeInRange(engine::Transform& self, const engine::ObjectRef& target, float fraction, float& timer,
                        float interval, float deadZone, float fireRange)
{
    engine::SceneObject* aim = target.Get();
    if (aim == nullptr) {
        return false;
    }
    const glm::vec3 position = aim->GetTransform().Position();
    const float distance = glm::distance(self.Position(), position);
    // Inside the dead zone the gun neither turns nor touches its timer. With a dead zone of 2 and
    // a range of 10, a target at 2 is ignored, one at 10 is only followed, and one at 9 can be
    // fired at.
    if (deadZone > 0.0f && distance <= deadZone) {
        return false;
    }
    TurnTowards(self, position, fraction);
    // The timer stays run out while the target is too far, so the gun fires in the first frame the
    // target comes within range.
    if (timer > 0.0f || distance >= fireRange) {
        return false;
    }
    timer = interval;
    return true;
}

engine::SceneObject* StartShot(engine::Scene& scene, const engine::ObjectRef& bullet,
                               const engine::TransformRef& spawnPoint, const engine::ObjectRef& target, bool needsSight,
                               bool underLevel)
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    // The order matters: the sight test dereferences the muzzle, so it may run only after the null
    // checks.
    if (source == nullptr || muzzle == nullptr || (needsSight && !MuzzleSeesEnemy(scene, *muzzle))) {
        return nullptr;
    }
    engine::SceneObject& clone = scene.Clone(*source, muzzle->Position(), muzzle->Rotation());
    if (underLevel) {
        ParentUnderLevel(clone);
    }
    if (target.Get() == nullptr) {
        scene.Destroy(clone);
        return nullptr;
    }
    return &clone;
}

void PlayShotSound()
{
    if (AudioController::singletone != nullptr) {
        AudioController::Play(AudioController::singletone->shootSound);
    }
}

} // namespace aiming

} // namespace game
