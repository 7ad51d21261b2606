/*
 * Drives a bomb from its fall to its blast. FirstRun adds a downward push, and contact with an
 * object tagged "Ground" leads to Land, which places the decal, collects the colliders in reach
 * and treats each enemy by the component it carries. Destroyed enemies can still turn up in the
 * list, so Land tests for pending destruction as it goes.
 */
#include "Scripts/AirBombBehaviour.h"

#include "Scripts/BossMove.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Services.h"
#include "Scripts/WeaponChecks.h"

#include "platform/math/Math.h"

#include <algorithm>

namespace game {

namespace {

/// What the AirBombBehaviour expects of the file that carries it.
void SceneContract(const AirBombBehaviour& bomb, engine::ContentCheck& check)
{
    if (bomb.explodeDecal.Get() == nullptr) {
        check.Error(bomb, "AirBombBehaviour.explodeDecal: set it to the scorch decal cloned where the bomb lands");
    }
}

} // namespace

void AirBombBehaviour::Describe(engine::TypeBuilder<AirBombBehaviour>& t)
{
    t.Field("explodeDecal", &AirBombBehaviour::explodeDecal).Field("_rigidbody", &AirBombBehaviour::_rigidbody);
    t.Check(SceneContract);
}

void AirBombBehaviour::FirstRun()
{
    _rigidbody = GetComponent<engine::RigidBody>();
    if (engine::RigidBody* body = _rigidbody.Get()) {
        // This push comes on top of the 1000 that AirStrikeAttack gives the bomb on release.
        body->AddForce(-engine::kUp * kFallForce, engine::ForceMode::Force);
    }
}

void AirBombBehaviour::TriggerContact(const engine::Contact& contact)
{
    if (contact.other != nullptr && contact.other->CompareTag("Ground")) {
        Land(*contact.other);
    }
}

void AirBombBehaviour::Land(const engine::SceneObject& ground)
{
    engine::Scene& scene = GetScene();
    const glm::vec3 at = GetTransform().Position();
    if (const engine::SceneObject* decal = explodeDecal.Get()) {
        // The height comes from the ground object's origin, not from the point of contact: with
        // the origin at 0 the decal lies at 0.01. Ground objects therefore need their origin at
        // surface level.
        const float height = ground.GetTransform().Position().y + kDecalLift;
        const float yaw = static_cast<float>(Rand(*this).Range(0, 360));
        scene.Clone(*decal, glm::vec3(at.x, height, at.z), engine::YawRotation(yaw)).SetActive(true);
    }

    // Emptied first so that without a physics world the loop below finds nothing; the bomb still
    // leaves its decal and goes.
    hits_.clear();
    if (const auto* world = scene.Service<engine::PhysicsWorld>()) {
        world->OverlapSphere(at, kBlastRadius, hits_);
    }
    bossesHit_.clear();
    for (const engine::Collider* collider : hits_) {
        engine::SceneObject& enemy = collider->Object();
        // An enemy already blown away by this bomb is still listed for its other colliders.
        if (!enemy.CompareTag("Enemy") || enemy.IsDestroyPending()) {
            continue;
        }
        // EnemyMove is tested first, so an object that also carries BossMove dies like an ordinary
        // enemy. Without GameSettings the enemy goes without leaving a corpse.
        if (enemy.GetComponent<EnemyMove>() != nullptr) {
            if (GameSettings* settings = GameSettings::singletone) {
                settings->CreateBody(enemy.GetTransform());
            }
            scene.Destroy(enemy);
        } else if (auto* boss = enemy.GetComponent<BossMove>()) {
            // A boss with three colliders is listed three times but loses 3 health, not 9.
            if (std::find(bossesHit_.begin(), bossesHit_.end(), enemy.Id()) != bossesHit_.end()) {
                continue;
            }
            bossesHit_.push_back(enemy.Id());
            boss->DamageEnemy(kBossDamage);
        }
    }
    scene.Destroy(Object());
}

} // namespace game
