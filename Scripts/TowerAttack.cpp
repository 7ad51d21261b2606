/*
 * Counts the timer down, looks for a target, then turns and fires when the aiming helper allows
 * it. The target stays in mainEnemy between frames, so a search that finds nobody suitable leaves
 * the earlier one in place. Shoot itself tests neither target nor range; it needs only a template
 * and a muzzle.
 */
#include "Scripts/TowerAttack.h"

#include "Scripts/Aiming.h"
#include "Scripts/ContentChecks.h"

#include <glm/geometric.hpp>

#include <limits>

namespace game {

namespace {

void SceneContract(const TowerAttack& gun, engine::ContentCheck& check)
{
    checks::CheckProjectile(check, gun, gun.bullet.Get(), true, "bullet");
}

} // namespace

void TowerAttack::Describe(engine::TypeBuilder<TowerAttack>& t)
{
    t.Field("rotSpeed", &TowerAttack::rotSpeed)
        .Field("bullet", &TowerAttack::bullet)
        .Field("spawnPoint", &TowerAttack::spawnPoint)
        .Field("damage", &TowerAttack::damage)
        .Field("distance", &TowerAttack::distance)
        .Field("timer", &TowerAttack::timer)
        .Field("mainEnemy", &TowerAttack::mainEnemy)
        .Operation("MyCollisions", &TowerAttack::MyCollisions)
        .Operation("Shoot", &TowerAttack::Shoot);
    t.Check(SceneContract);
}

void TowerAttack::Tick(float deltaTime)
{
    timer -= deltaTime;
    // The search comes before the aiming, which tests the dead zone again because a target kept
    // from earlier frames may have come closer. Its upper limit is infinite, so leaving the 25
    // unit search radius does not by itself stop the fire.
    MyCollisions();
    // The tower leaves enemies at its foot alone.
    if (aiming::TurnAndTimeInRange(GetTransform(), mainEnemy, deltaTime * rotSpeed, timer, kFireInterval, kDeadZone,
                                   std::numeric_limits<float>::infinity())) {
        Shoot();
    }
}

void TowerAttack::MyCollisions()
{
    candidates_.clear();
    aiming::CollectEnemies(GetScene(), GetTransform().Position(), kSearchRadius, hits_, candidates_);
    // Only the first enemy the query returns is looked at.
    if (!candidates_.empty()) {
        engine::SceneObject* first = candidates_.front();
        // If the first enemy stands 8 units away and the second 20, mainEnemy does not change in
        // this frame.
        if (glm::distance(GetTransform().Position(), first->GetTransform().Position()) > kDeadZone) {
            mainEnemy = first;
        }
    }
    // Drops the raw pointers, so none is kept until a later frame, when its enemy may be
    // destroyed.
    candidates_.clear();
}

void TowerAttack::Shoot()
{
    engine::SceneObject* source = bullet.Get();
    engine::Transform* muzzle = spawnPoint.Get();
    if (source == nullptr || muzzle == nullptr) {
        return;
    }
    engine::SceneObject& clone = GetScene().Clone(*source, muzzle->Position(), muzzle->Rotation());
    aiming::Push(clone, kPushForce);
    aiming::SetBulletDamage(clone, damage);
}

} // namespace game
