/*
 * Fires an enemy's gun on a fixed timer, but only when a ray from the muzzle reports the player.
 * Tick restarts the timer and calls Shoot, which makes every further decision. The player
 * reference is looked up by tag once, in FirstRun.
 */
#include "Scripts/EnemyShooting.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"
#include "platform/physics/Physics.h"

namespace game {

namespace {

void SceneContract(const EnemyShooting& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    if (gun.spawnPoint.Get() == nullptr) {
        check.Error(gun, "EnemyShooting.spawnPoint: set it to the muzzle; its facing is the line of fire");
    }
}

} // namespace

void EnemyShooting::Describe(engine::TypeBuilder<EnemyShooting>& t)
{
    t.Field("player", &EnemyShooting::player)
        .Field("spawnPoint", &EnemyShooting::spawnPoint)
        .Field("bullet", &EnemyShooting::bullet)
        .Field("timer", &EnemyShooting::timer)
        .Operation("Shoot", &EnemyShooting::Shoot);
    t.Check(SceneContract);
}

void EnemyShooting::FirstRun() { player = GetScene().FindWithTag("Player"); }

void EnemyShooting::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer < 0.0f) {
        // The timer is reset, not topped up, so overshoot is dropped: with frames of 0.3 seconds a
        // shot is tried every 0.9.
        timer = kInterval;
        Shoot();
    }
}

void EnemyShooting::Shoot()
{
    engine::Transform* muzzle = spawnPoint.Get();
    engine::SceneObject* source = bullet.Get();
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Of(GetScene());
    if (muzzle == nullptr || source == nullptr || world == nullptr) {
        return;
    }
    engine::RaycastHit hit;
    // The ray follows the muzzle's facing and does not aim at the player, so turning the enemy is
    // what brings the gun to bear.
    if (!world->Raycast(muzzle->Position(), muzzle->Forward(), hit, kRange, aiming::kRayMask)) {
        return;
    }
    // If the ray reports something else, such as a wall in between, no shot is made, but the
    // interval has already restarted.
    if (hit.bodyObject == nullptr || !hit.bodyObject->CompareTag("Player")) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, muzzle->Position(), muzzle->Rotation());
    if (player.Get() == nullptr) {
        GetScene().Destroy(clone);
        return;
    }
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(clone.GetTransform().Forward() * kPushForce, engine::ForceMode::Force);
    }
}

} // namespace game
