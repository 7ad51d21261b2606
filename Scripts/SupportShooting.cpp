/*
 * Runs the gun once per frame: count the timer down, choose a target, turn towards it, and shoot
 * when the aiming helper says so. MyCollisions leaves its choice in mainEnemy, which both the turn
 * and Shoot then use. The same Shoot serves bullets and grenades, telling them apart by whether
 * the clone accepts bullet damage.
 */
#include "Scripts/SupportShooting.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"

namespace game {

namespace {

void SceneContract(const SupportShooting& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), false, "bullet");
}

} // namespace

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
    t.Check(SceneContract);
}

void SupportShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    MyCollisions();
    // The turn step grows with the frame time: rotSpeed 10 and a frame of 0.02 seconds give 0.2.
    if (aiming::TurnAndTime(GetTransform(), mainEnemy, deltaTime * rotSpeed, timer, shootTime)) {
        Shoot();
    }
}

void SupportShooting::MyCollisions()
{
    // The two vectors are members, handed in again on every search instead of being created each
    // frame.
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance,
                            mainEnemy);
}

void SupportShooting::Shoot()
{
    // Only when the barrel points straight at an enemy; a wall in between spoils the try.
    engine::SceneObject* clone = aiming::StartShot(GetScene(), bullet, spawnPoint, mainEnemy, true, false);
    // No clone means no shot, so there is nothing to push or to give damage to.
    if (clone == nullptr) {
        return;
    }
    // A grenade has no Bullet: it is switched on and does its own damage.
    if (!aiming::SetBulletDamage(*clone, damage)) {
        clone->SetActive(true);
    }
    aiming::Push(*clone, shootForce);
}

} // namespace game
