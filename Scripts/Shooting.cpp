#include "Scripts/Shooting.h"

#include "Scripts/AudioController.h"
#include "Scripts/Bullet.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"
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
    candidates.clear();
    CollectEnemies(scene, centre, radius, hits, candidates);
    if (engine::SceneObject* nearest = Nearest(candidates, centre, distance)) {
        target = nearest;
    }
    distance = 10000.0f;
    candidates.clear();
}

void TurnTowards(engine::Transform& self, glm::vec3 target, float fraction)
{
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
    timer = interval;
    return true;
}

engine::SceneObject* StartShot(engine::Scene& scene, const engine::ObjectRef& bullet, const engine::TransformRef& spawnPoint,
                               const engine::ObjectRef& target, bool needsSight, bool underLevel)
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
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

void Shooting::Describe(engine::TypeBuilder<Shooting>& t)
{
    t.Field("rotSpeed", &Shooting::rotSpeed)
        .Field("bullet", &Shooting::bullet)
        .Field("spawnPoint", &Shooting::spawnPoint)
        .Field("gun", &Shooting::gun)
        .Field("damage", &Shooting::damage)
        .Field("startDamage", &Shooting::startDamage)
        .Field("distance", &Shooting::distance)
        .Field("timer", &Shooting::timer)
        .Field("mainEnemy", &Shooting::mainEnemy)
        .Field("enemies", &Shooting::enemies)
        .Operation("MyCollisions", &Shooting::MyCollisions)
        .Operation("Shoot", &Shooting::Shoot);
}

void Shooting::FirstRun() { startDamage = damage; }

void Shooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();

    engine::SceneObject* target = mainEnemy.Get();
    if (target == nullptr) {
        return;
    }
    const glm::vec3 targetPosition = target->GetTransform().Position();
    aiming::TurnTowards(GetTransform(), targetPosition, deltaTime * rotSpeed);
    if (timer <= 0.0f && glm::distance(GetTransform().Position(), targetPosition) < kFireRange) {
        timer = kFireInterval;
        Shoot();
    }
}

void Shooting::MyCollisions()
{
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene());
    if (world != nullptr) {
        world->OverlapSphere(GetTransform().Position(), kSearchRadius, hits_);
        for (engine::Collider* collider : hits_) {
            if (collider->Object().CompareTag("Enemy")) {
                enemies.emplace_back(collider->Object());
            }
        }
    }

    const glm::vec3 own = GetTransform().Position();
    for (const engine::ObjectRef& candidate : enemies) {
        engine::SceneObject* object = candidate.Get();
        if (object == nullptr) {
            continue;
        }
        const float d = glm::distance(own, object->GetTransform().Position());
        if (d < distance) {
            distance = d;
            mainEnemy = candidate;
        }
    }
    distance = kNoDistance;
    enemies.clear();
}

void Shooting::Shoot()
{
    aiming::PlayShotSound();

    const int level = Store(*this).GetInt(keys::PLAYER_LEVEL);
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    if (source == nullptr || muzzle == nullptr) {
        return;
    }
    const glm::quat rotation = gun.Get() != nullptr ? gun->Rotation() : GetTransform().Rotation();
    const glm::vec3 at = muzzle->Position();

    engine::SceneObject* clones[2] = {nullptr, nullptr};
    if (level < kDoubleShotLevel) {
        clones[0] = &GetScene().Clone(*source, at, rotation);
    } else {
        const glm::vec3 offset = kPairOffset * engine::kRight;
        clones[0] = &GetScene().Clone(*source, at - offset, rotation);
        clones[1] = &GetScene().Clone(*source, at + offset, rotation);
    }
    for (engine::SceneObject* clone : clones) {
        if (clone == nullptr) {
            continue;
        }
        aiming::Push(*clone, kPushForce);
        aiming::SetBulletDamage(*clone, damage);
        aiming::ParentUnderLevel(*clone);
        if (level >= kBigBulletLevel) {
            engine::Transform& t = clone->GetTransform();
            t.SetLocalScale(t.LocalScale() + glm::vec3(kBigBulletGrowth));
        }
    }
}

} // namespace game
