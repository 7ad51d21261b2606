#pragma once

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

namespace game {

/// An ordinary enemy: turns to its target (the player, or a turret it
/// touched), runs forward, strikes within 4 units every 3 seconds, takes
/// damage and dies with a gem, a sinking corpse and removal 7 seconds later.
/// Health and strike damage scale with the difficulty.
///
/// Scene contract: tag "Enemy"; a RigidBody and a CapsuleCollider on the
/// root; an Animator with "isRun", "Attack" and "Death" on the first child;
/// a hidden stun marker as the last child.
class EnemyMove : public engine::Component {
public:
    /// The current target: the player, or a turret the enemy touched.
    engine::TransformRef player;
    /// The player, to fall back to when the target is destroyed.
    engine::TransformRef tempPlayer;
    float rotSpeed = 10.0f;
    /// Running speed, units per second.
    float speed = 10.0f;
    engine::Ref<engine::RigidBody> _rigidBody;
    /// Base health of the template.
    float enemyHealth = 1.0f;
    /// Current health: `enemyHealth` scaled by the difficulty, lowered by damage.
    float tempHealth = 1.0f;
    bool isKamikaze = false;
    bool isDeath = false;
    /// Stunned by a mine.
    bool isStaned = false;
    engine::Ref<engine::Animator> _animator;
    /// Strike cooldown.
    float timer = 0.0f;
    /// Damage of one strike, after difficulty scaling.
    float damage = 0.02f;
    /// Base strike damage of the template.
    float startDamage = 0.02f;

    static constexpr float kStrikeRange = 4.0f;
    static constexpr float kStrikeInterval = 3.0f;
    static constexpr float kTurretStrikeDamage = 0.05f;
    static constexpr float kMineStun = 5.0f;
    static constexpr float kSinkDelay = 2.0f;
    static constexpr float kSinkDepth = 2.0f;
    static constexpr float kSinkTime = 5.0f;
    static constexpr float kCorpseTime = 7.0f;

    /// Lowers health; at zero or below runs the death sequence (once).
    void DamageEnemy(float amount);
    /// The mine's five-second stun.
    void Stan();
    void Relax();
    /// Sinks the corpse 2 units over 5 seconds.
    void MoveLocalY();
    void DestroyEnemy();

    static void Describe(engine::TypeBuilder<EnemyMove>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void PhysicsStep() override;
    void TriggerContact(const engine::Contact& contact) override;
    void CollisionContact(const engine::Contact& contact) override;

private:
    engine::Animator* Animator();
    engine::RigidBody* Body();
    void ShowStunMarker(bool shown);
    void Strike(engine::Transform& target);
};

} // namespace game
