#include "Scripts/TurretAttack.h"

#include "Scripts/Shooting.h"

namespace game {

void TurretAttack::Describe(engine::TypeBuilder<TurretAttack>& t)
{
    t.Field("rotSpeed", &TurretAttack::rotSpeed)
        .Field("bullet", &TurretAttack::bullet)
        .Field("spawnPoint", &TurretAttack::spawnPoint)
        .Field("damage", &TurretAttack::damage)
        .Field("distance", &TurretAttack::distance)
        .Field("timer", &TurretAttack::timer)
        .Field("mainEnemy", &TurretAttack::mainEnemy)
        .Operation("MyCollisions", &TurretAttack::MyCollisions)
        .Operation("Shoot", &TurretAttack::Shoot);
}

void TurretAttack::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();
    if (engine::SceneObject* target = mainEnemy.Get()) {
        aiming::TurnTowards(GetTransform(), target->GetTransform().Position(), deltaTime * rotSpeed);
    }
    if (timer <= 0.0f) {
        timer = kFireInterval;
        Shoot();
    }
}

void TurretAttack::MyCollisions()
{
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance, mainEnemy);
}

void TurretAttack::Shoot()
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    if (source == nullptr || muzzle == nullptr || !aiming::MuzzleSeesEnemy(GetScene(), *muzzle)) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, muzzle->Position(), muzzle->Rotation());
    if (mainEnemy.Get() == nullptr) {
        GetScene().Destroy(clone);
        return;
    }
    aiming::Push(clone, kPushForce);
    aiming::SetBulletDamage(clone, damage);
}

} // namespace game
