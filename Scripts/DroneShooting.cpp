#include "Scripts/DroneShooting.h"

#include "Scripts/Shooting.h"

#include <glm/geometric.hpp>

namespace game {

void DroneShooting::Describe(engine::TypeBuilder<DroneShooting>& t)
{
    t.Field("rotSpeed", &DroneShooting::rotSpeed)
        .Field("bullet", &DroneShooting::bullet)
        .Field("spawnPoint", &DroneShooting::spawnPoint)
        .Field("damage", &DroneShooting::damage)
        .Field("startDamage", &DroneShooting::startDamage)
        .Field("distance", &DroneShooting::distance)
        .Field("timer", &DroneShooting::timer)
        .Field("mainEnemy", &DroneShooting::mainEnemy)
        .Operation("MyCollisions", &DroneShooting::MyCollisions)
        .Operation("Shoot", &DroneShooting::Shoot)
        .Operation("SetDroneZero", &DroneShooting::SetDroneZero);
}

void DroneShooting::FirstRun() { startDamage = damage; }

void DroneShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();
    if (engine::SceneObject* target = mainEnemy.Get()) {
        aiming::TurnTowards(GetTransform(), target->GetTransform().Position(), deltaTime * rotSpeed);
    }
    // The drone tries on every interval, target or not.
    if (timer <= 0.0f) {
        timer = kFireInterval;
        Shoot();
    }
}

void DroneShooting::MyCollisions()
{
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance, mainEnemy);
}

void DroneShooting::Shoot()
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    if (source == nullptr || muzzle == nullptr) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, muzzle->Position(), muzzle->Rotation());
    aiming::ParentUnderLevel(clone);
    if (mainEnemy.Get() == nullptr) {
        GetScene().Destroy(clone);
        return;
    }
    aiming::Push(clone, kPushForce);
    aiming::SetBulletDamage(clone, damage);
}

void DroneShooting::SetDroneZero()
{
    damage = startDamage;
    Object().SetActive(false);
}

} // namespace game
