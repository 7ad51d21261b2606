#include "Scripts/SupportShooting.h"

#include "Scripts/Shooting.h"

namespace game {

void SupportShooting::Describe(engine::TypeBuilder<SupportShooting>& t)
{
    t.Field("rotSpeed", &SupportShooting::rotSpeed)
        .Field("bullet", &SupportShooting::bullet)
        .Field("spawnPoint", &SupportShooting::spawnPoint)
        .Field("damage", &SupportShooting::damage)
        .Field("distance", &SupportShooting::distance)
        .Field("timer", &SupportShooting::timer)
        .Field("mainEnemy", &SupportShooting::mainEnemy)
        .Field("shootTime", &SupportShooting::shootTime)
        .Field("shootForce", &SupportShooting::shootForce)
        .Operation("MyCollisions", &SupportShooting::MyCollisions)
        .Operation("Shoot", &SupportShooting::Shoot);
}

void SupportShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();
    if (engine::SceneObject* target = mainEnemy.Get()) {
        aiming::TurnTowards(GetTransform(), target->GetTransform().Position(), deltaTime * rotSpeed);
    }
    if (timer <= 0.0f) {
        timer = shootTime;
        Shoot();
    }
}

void SupportShooting::MyCollisions()
{
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance, mainEnemy);
}

void SupportShooting::Shoot()
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    // Only when the barrel points straight at an enemy; a wall in between spoils the try.
    if (source == nullptr || muzzle == nullptr || !aiming::MuzzleSeesEnemy(GetScene(), *muzzle)) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, muzzle->Position(), muzzle->Rotation());
    if (mainEnemy.Get() == nullptr) {
        GetScene().Destroy(clone);
        return;
    }
    // A grenade has no Bullet: it is switched on and does its own damage.
    if (!aiming::SetBulletDamage(clone, damage)) {
        clone.SetActive(true);
    }
    aiming::Push(clone, shootForce);
}

} // namespace game
