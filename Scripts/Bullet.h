#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Every bullet template carries one: what a bullet does when it touches
/// something. The firing gun writes `damage` at the moment of the shot;
/// enemies' bullets keep the template's value.
///
/// On a collision, by the other object's tag:
///   "Enemy"     DamageEnemy of its EnemyMove (or, failing that, its BossMove);
///               the bullet is removed up to player level 13 and flies on from 14
///   "Turet"     0.05 to the turret unless `isPlayer`; the bullet is removed
///   "Player"    0.05 to the player's health; the bullet stays
///   "Untagged"  the bullet is removed
///   anything else: nothing
class Bullet : public engine::Component {
public:
    /// Damage dealt to an enemy or boss on contact.
    float damage = 0.0f;
    /// Set in the template on the player's side; such bullets spare the turret.
    bool isPlayer = false;

    /// Damage a bullet deals to the player or a turret, whatever its `damage`.
    static constexpr float kFixedDamage = 0.05f;
    /// Up to this player level a bullet stops at the first enemy it hits.
    static constexpr int kLastStoppingLevel = 13;

    static void Describe(engine::TypeBuilder<Bullet>& t);

protected:
    void CollisionContact(const engine::Contact& contact) override;
};

} // namespace game
