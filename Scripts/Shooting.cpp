/*
 * Each frame this counts down the shot timer, has the aiming helpers choose a target, then turns
 * towards it and fires when the helper reports that a shot is due. A shot clones the bullet
 * template at the muzzle, and each clone is then pushed, given its damage, parented under the
 * level and possibly enlarged. The player's level is read from the store at every shot, so a level
 * gained in battle counts from the next one.
 */
#include "Scripts/Shooting.h"

#include "Scripts/Aiming.h"
#include "Scripts/AudioController.h"
#include "Scripts/Bullet.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "platform/math/Math.h"

namespace game {

namespace {

void SceneContract(const Shooting& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
    if (gun.spawnPoint.Get() == nullptr) {
        check.Error(gun, "Shooting.spawnPoint: set it to the muzzle, where bullets appear");
    }
    if (gun.gun.Get() == nullptr) {
        check.Error(gun, "Shooting.gun: set it to the transform whose rotation the bullets take");
    }
}

} // namespace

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
    t.Check(SceneContract);
}

void Shooting::FirstRun() { startDamage = damage; }

void Shooting::Tick(float deltaTime)
{
    // The timer falls and the target is chosen before the turn, so the helper works with this
    // frame's values. At 60 frames a second and rotSpeed 10 the turn factor is about 0.17.
    timer -= deltaTime;
    MyCollisions();
    if (aiming::TurnAndTimeInRange(GetTransform(), mainEnemy, deltaTime * rotSpeed, timer, kFireInterval, 0.0f,
                                   kFireRange)) {
        Shoot();
    }
}

void Shooting::MyCollisions()
{
    // Candidates left in `enemies` by content or automation come first.
    for (const engine::ObjectRef& candidate : enemies) {
        if (engine::SceneObject* object = candidate.Get()) {
            candidates_.push_back(object);
        }
    }
    // Emptied once copied, so that the same entries are not offered again next frame.
    enemies.clear();
    aiming::RetargetNearest(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_, distance,
                            mainEnemy);
}

void Shooting::Shoot()
{
    aiming::PlayShotSound();

    const int level = Store(*this).GetInt(keys::PLAYER_LEVEL);
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    // Without a template or a muzzle nothing can be cloned. A missing gun transform is tolerated:
    // the bullets then take this object's own rotation.
    if (source == nullptr || muzzle == nullptr) {
        return;
    }
    const glm::quat rotation = gun.Get() != nullptr ? gun->Rotation() : GetTransform().Rotation();
    const glm::vec3 at = muzzle->Position();

    engine::SceneObject* clones[2] = {nullptr, nullptr};
    if (level < kDoubleShotLevel) {
        clones[0] = &GetScene().Clone(*source, at, rotation);
    } else {
        // The offset follows world x and does not turn with the gun. A muzzle at x = 2 gives
        // bullets at 1.75 and 2.25.
        const glm::vec3 offset = kPairOffset * engine::kRight;
        clones[0] = &GetScene().Clone(*source, at - offset, rotation);
        clones[1] = &GetScene().Clone(*source, at + offset, rotation);
    }
    for (engine::SceneObject* clone : clones) {
        // Below level 6 the second slot stays null.
        if (clone == nullptr) {
            continue;
        }
        aiming::Push(*clone, kPushForce);
        aiming::SetBulletDamage(*clone, damage);
        aiming::ParentUnderLevel(*clone);
        if (level >= kBigBulletLevel) {
            engine::Transform& t = clone->GetTransform();
            // The growth is added, not multiplied: a local scale of 1 becomes 1.2, and 0.5 becomes
            // 0.7.
            t.SetLocalScale(t.LocalScale() + glm::vec3(kBigBulletGrowth));
        }
    }
}

} // namespace game
