/*
 * Each frame counts the timer down, picks a target, turns to it and shoots when the aiming helper
 * reports that it is time. MyCollisions and Shoot share mainEnemy: the search updates it and the
 * shot is started against it.
 */
#include "Scripts/TurretAttack.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"

namespace game {

namespace {

void SceneContract(const TurretAttack& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
}

} // namespace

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
    t.Check(SceneContract);
}

void TurretAttack::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();
    // Retargeting has already run in this frame, so the turn uses the newest choice. A rotSpeed of
    // 10 and a frame of 0.05 seconds give a turn step of 0.5.
    if (aiming::TurnAndTime(GetTransform(), mainEnemy, deltaTime * rotSpeed, timer, kFireInterval)) {
        Shoot();
    }
}

void TurretAttack::MyCollisions()
{
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance,
                            mainEnemy);
}

void TurretAttack::Shoot()
{
    // A refused shot returns no clone; push and damage are then skipped.
    if (engine::SceneObject* clone = aiming::StartShot(GetScene(), bullet, spawnPoint, mainEnemy, true, false)) {
        aiming::Push(*clone, kPushForce);
        aiming::SetBulletDamage(*clone, damage);
    }
}

} // namespace game
