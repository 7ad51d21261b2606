/*
 * Routes a bullet's collision by the other object's tag: damage goes to the enemy, boss, turret or
 * player component, and the bullet is then destroyed or left flying. Only enemies and bosses
 * receive the bullet's own damage value; the turret and the player take the fixed amount.
 */
#include "Scripts/Bullet.h"

#include "Scripts/BossMove.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/HealthController.h"
#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "Scripts/TuretHealth.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

void SceneContract(const Bullet& bullet, engine::ContentCheck& check)
{
    if (bullet.GetComponent<engine::RigidBody>() == nullptr || !checks::HasCollider(bullet.Object())) {
        check.Error(bullet, "Bullet: a bullet needs a RigidBody and a collider on its own object; it acts on collision contacts");
    }
}

} // namespace

void Bullet::Describe(engine::TypeBuilder<Bullet>& t)
{
    t.Field("damage", &Bullet::damage).Field("isPlayer", &Bullet::isPlayer);
    t.Check(SceneContract);
}

void Bullet::CollisionContact(const engine::Contact& contact)
{
    if (contact.other == nullptr) {
        return;
    }
    engine::SceneObject& other = *contact.other;

    // The tags form one chain, so a single branch runs per contact, and a tag not listed leaves
    // the bullet alone.
    if (other.CompareTag("Enemy")) {
        if (auto* enemy = other.GetComponent<EnemyMove>()) {
            enemy->DamageEnemy(damage);
        } else if (auto* boss = other.GetComponent<BossMove>()) {
            boss->DamageEnemy(damage);
        }
        // From player level 14 bullets pierce and fly on to the next enemy.
        if (Store(*this).GetInt(keys::PLAYER_LEVEL) <= kLastStoppingLevel) {
            // Runs even if the tagged object had neither component. At level 13 the bullet ends
            // here; at 14 it survives and can damage the next enemy too.
            GetScene().Destroy(Object());
        }
    } else if (other.CompareTag("Turet")) {
        // The player's side never wears its own turret down.
        if (!isPlayer) {
            if (auto* turret = other.GetComponent<TuretHealth>()) {
                turret->TuretDamage(kFixedDamage);
            }
        }
        // Outside the isPlayer test, so the turret stops bullets from both sides.
        GetScene().Destroy(Object());
    } else if (other.CompareTag("Player")) {
        if (HealthController::singletone != nullptr) {
            HealthController::singletone->GetDamage(kFixedDamage);
        }
    } else if (other.CompareTag("Untagged")) {
        GetScene().Destroy(Object());
    }
}

} // namespace game
