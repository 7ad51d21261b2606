#pragma once

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Scene.h"

#include <cstdint>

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
    // Laid out by use: what Tick and PhysicsStep read every frame comes first,
    // right after the component's own fields, so a crowd's walks fetch as few
    // of its cache lines as they can.
    /// Strike cooldown.
    float timer = 0.0f;
    float rotSpeed = 10.0f;
    /// Running speed, units per second.
    float speed = 10.0f;
    bool isDeath = false;
    /// Stunned by a mine.
    bool isStaned = false;
    bool isKamikaze = false;
    /// The current target: the player, or a turret the enemy touched.
    engine::TransformRef player;
    engine::Ref<engine::Animator> _animator;

private:
    /// Where "isRun" sits in the animator that `isRunAnimator_` names (none yet).
    engine::ComponentId isRunAnimator_;
    uint32_t isRunSlot_ = 0;

public:
    engine::Ref<engine::RigidBody> _rigidBody;
    /// The player, to fall back to when the target is destroyed.
    engine::TransformRef tempPlayer;
    /// Base health of the template.
    float enemyHealth = 1.0f;
    /// Current health: `enemyHealth` scaled by the difficulty, lowered by damage.
    float tempHealth = 1.0f;
    /// Damage of one strike, after difficulty scaling.
    float damage = 0.02f;
    /// Base strike damage of the template.
    float startDamage = 0.02f;

    static constexpr float kStrikeRange = 4.0f;
    static constexpr float kStrikeInterval = 3.0f;
    /// What one strike takes off a turret that draws the enemy.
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
    /// Sets "isRun" on `animator` (the one `_animator` holds) by its place,
    /// found by name once per animator.
    void SetRunning(engine::Animator& animator, bool running);
    engine::Animator* Animator();
    engine::RigidBody* Body();
    void ShowStunMarker(bool shown);
    void Strike(engine::Transform& target);
};

} // namespace game
