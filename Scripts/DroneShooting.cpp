/*
 * Runs an automatic gun: each frame it counts down, picks a target, turns towards it and, when the
 * interval ends, fires. Tick passes mainEnemy and timer by name to the shared aiming helpers, and
 * Shoot then reads mainEnemy for the new bullet.
 */
#include "Scripts/DroneShooting.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"

#include <glm/geometric.hpp>

namespace game {

namespace {

void SceneContract(const DroneShooting& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
}

} // namespace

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
    t.Check(SceneContract);
}

void DroneShooting::FirstRun()
{
    // Recorded before an upgrade can raise it: 0.2 doubled twice is 0.8, and SetDroneZero brings
    // back 0.2.
    startDamage = damage;
    hasRun_ = true;
}

void DroneShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    // Retargeting comes before the turn, so this frame's aim and shot use the fresh target.
    MyCollisions();
    // The drone tries on every interval, target or not.
    if (aiming::TurnAndTime(GetTransform(), mainEnemy, deltaTime * rotSpeed, timer, kFireInterval)) {
        Shoot();
    }
}

void DroneShooting::MyCollisions()
{
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance,
                            mainEnemy);
}

void DroneShooting::Shoot()
{
    if (engine::SceneObject* clone = aiming::StartShot(GetScene(), bullet, spawnPoint, mainEnemy, false, true)) {
        aiming::Push(*clone, kPushForce);
        aiming::SetBulletDamage(*clone, damage);
    }
}

void DroneShooting::SetDroneZero()
{
    // Needs the first run to have happened; until then startDamage still holds its default of 0.
    damage = startDamage;
    Object().SetActive(false);
}

} // namespace game
