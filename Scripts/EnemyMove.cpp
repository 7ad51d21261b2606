/*
 * Drives an enemy from its first run to the removal of its corpse. Tick chooses the target, turns
 * and strikes, while PhysicsStep separately pushes the body along its facing, so the turn decides
 * where it runs. Contacts with a turret replace the target in player, and tempPlayer restores it
 * once that turret is gone. The flags isDeath and isStaned gate both loops. DamageEnemy sets the
 * first and schedules the sinking and removal; Stan sets the second and schedules Relax.
 */
#include "Scripts/EnemyMove.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/DamageNumbers.h"
#include "Scripts/HitBlink.h"
#include "Scripts/HealthController.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Shooting.h"
#include "Scripts/SpawnGem.h"
#include "Scripts/TuretHealth.h"
#include "platform/math/Math.h"
#include "platform/physics/Physics.h"
#include "platform/tween/Tween.h"

#include <glm/geometric.hpp>

#include <string>

namespace game {

namespace {

const std::string kIsRun = "isRun";
const std::string kAttack = "Attack";
const std::string kDeath = "Death";

// Multipliers applied to the template's base values. On "hard", a base health of 1 becomes 6 and a
// base strike of 0.02 becomes 0.032.
struct DifficultyScale {
    const char* difficulty;
    float health;
    float damage;
};

constexpr DifficultyScale kScales[] = {
    {"easy", 1.2f, 1.2f},
    {"middle", 3.0f, 1.4f},
    {"hard", 6.0f, 1.6f},
};

// Checks the layout the code relies on by position: the first child is animated and the last child
// is the stun marker.
void SceneContract(const EnemyMove& move, engine::ContentCheck& check)
{
    const engine::SceneObject& enemy = move.Object();
    if (!enemy.CompareTag("Enemy")) {
        check.Error(move, "EnemyMove: an enemy must be tagged \"Enemy\" (guns, bullets and contacts look for that tag), not " +
                              checks::Quoted(enemy.Tag()));
    }
    if (enemy.GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(move, "EnemyMove: an enemy needs a RigidBody on its root; it runs by setting its velocity");
    }
    if (enemy.GetComponent<engine::CapsuleCollider>() == nullptr) {
        check.Error(move, "EnemyMove: an enemy needs a CapsuleCollider on its root; its death makes it a trigger");
    }
    const auto* animator = checks::FirstChildAnimator(enemy);
    if (animator == nullptr) {
        check.Error(move, "EnemyMove: an enemy's first child must carry its Animator");
    } else if (std::string missing = checks::MissingParameters(*animator, {"isRun", "Attack", "Death"}); !missing.empty()) {
        check.Error(move, "EnemyMove: the Animator on the first child does not use " + missing +
                              R"( (the bool "isRun" and the triggers "Attack" and "Death" are set by the enemy))");
    }
    // With a single child the first and last would be the same object, and hiding the marker would
    // hide the animated body.
    if (enemy.ChildCount() < 2) {
        check.Error(move, "EnemyMove: an enemy needs a stun marker as its last child, after the animated first child");
    } else if (const engine::SceneObject* marker = enemy.Child(enemy.ChildCount() - 1); marker != nullptr && marker->ActiveSelf()) {
        check.Error(move, "EnemyMove: the stun marker (the last child, " + checks::Quoted(marker->Name()) +
                              ") must start hidden: set \"active\": false");
    }
}

} // namespace

void EnemyMove::Describe(engine::TypeBuilder<EnemyMove>& t)
{
    t.Field("player", &EnemyMove::player)
        .Field("tempPlayer", &EnemyMove::tempPlayer)
        .Field("rotSpeed", &EnemyMove::rotSpeed)
        .Field("speed", &EnemyMove::speed)
        .Field("_rigidBody", &EnemyMove::_rigidBody)
        .Field("enemyHealth", &EnemyMove::enemyHealth)
        .Field("tempHealth", &EnemyMove::tempHealth)
        .Field("isKamikaze", &EnemyMove::isKamikaze)
        .Field("isDeath", &EnemyMove::isDeath)
        .Field("isStaned", &EnemyMove::isStaned)
        .Field("_animator", &EnemyMove::_animator)
        .Field("timer", &EnemyMove::timer)
        .Field("damage", &EnemyMove::damage)
        .Field("startDamage", &EnemyMove::startDamage)
        .Operation("DamageEnemy", &EnemyMove::DamageEnemy)
        .Operation("Stan", &EnemyMove::Stan)
        .Operation("Relax", &EnemyMove::Relax)
        .Operation("MoveLocalY", &EnemyMove::MoveLocalY)
        .Operation("DestroyEnemy", &EnemyMove::DestroyEnemy);
    t.Check(SceneContract);
}

void EnemyMove::FirstRun()
{
    _rigidBody = GetComponent<engine::RigidBody>();
    // Both references start at the player; only player is changed later, so tempPlayer stays a
    // valid way back.
    if (engine::SceneObject* found = GetScene().FindWithTag("Player")) {
        player = found->Ref();
        tempPlayer = found->Ref();
    }
    _animator = Animator();

    // The difficulty is read once, when the enemy first runs.
    const std::string difficulty = CurrentDifficulty();
    // Base values go in first, so a difficulty name that matches no row leaves the enemy unscaled.
    tempHealth = enemyHealth;
    damage = startDamage;
    for (const DifficultyScale& scale : kScales) {
        if (difficulty == scale.difficulty) {
            tempHealth = enemyHealth * scale.health;
            damage = startDamage * scale.damage;
        }
    }
}

void EnemyMove::Tick(float deltaTime)
{
    // The cooldown also runs while the enemy is stunned or dead, because it is lowered before the
    // early return.
    timer -= deltaTime;
    engine::Transform* target = player.Get();
    // A destroyed turret hands the enemy back to the player.
    if (target == nullptr) {
        player = tempPlayer;
        target = player.Get();
    }
    if (isDeath || isStaned || target == nullptr) {
        return;
    }

    // Turning leaves the position alone: read it once.
    const glm::vec3 targetPosition = target->Position();
    engine::Transform& self = GetTransform();
    const glm::vec3 own = self.Position();
    const glm::quat wanted = engine::LookRotation(targetPosition - own);
    // Turns by a fraction of the remaining angle: with rotSpeed 10 and a frame of 0.02 seconds, a
    // fifth of it.
    self.SetRotation(engine::Slerp(self.Rotation(), wanted, deltaTime * rotSpeed));

    engine::Animator* animator = _animator.Get();
    const float distance = glm::distance(own, targetPosition);
    // At exactly 4 units the enemy still runs; it strikes only when nearer. The flag set here is
    // for the animation alone, as PhysicsStep does not look at the range.
    if (distance >= kStrikeRange) {
        if (animator != nullptr) {
            SetRunning(*animator, true);
        }
        return;
    }
    if (timer > 0.0f) {
        if (animator != nullptr) {
            SetRunning(*animator, false);
        }
        return;
    }
    Strike(*target);
}

void EnemyMove::SetRunning(engine::Animator& animator, bool running)
{
    // Told by the handle, not by the animator: no extra read of its memory.
    if (!(isRunAnimator_ == _animator.Id())) {
        isRunSlot_ = animator.ParameterSlot(kIsRun);
        isRunAnimator_ = _animator.Id();
    }
    animator.SetBoolAt(isRunSlot_, running);
}

void EnemyMove::Strike(engine::Transform& target)
{
    if (engine::Animator* animator = _animator.Get()) {
        animator->SetTrigger(kAttack);
    }
    // The cooldown restarts whatever was struck, even if no damage could be given.
    timer = kStrikeInterval;
    engine::SceneObject& struck = target.Object();
    if (struck.CompareTag("Player") && HealthController::singletone != nullptr) {
        HealthController::singletone->GetDamage(damage);
    }
    // A kamikaze only plays the strike at a turret; its blast does the harm.
    if (struck.CompareTag("Turet") && !isKamikaze) {
        if (auto* turret = struck.GetComponent<TuretHealth>()) {
            turret->TuretDamage(TuretHealth::kStrikeDamage);
        }
    }
}

void EnemyMove::PhysicsStep()
{
    engine::RigidBody* body = _rigidBody.Get();
    if (body == nullptr) {
        return;
    }
    if (isStaned) {
        // A stun clears the vertical speed too, and does so on every physics step, so pushes do
        // not build up.
        body->SetVelocity(glm::vec3(0.0f));
    } else if (!isDeath) {
        const glm::vec3 facing = GetTransform().Forward();
        const glm::vec3 velocity = body->Velocity();
        // Only the horizontal part is replaced; keeping velocity.y lets gravity and falls work as
        // usual.
        body->SetVelocity(glm::vec3(facing.x * speed, velocity.y, facing.z * speed));
    }
}

void EnemyMove::TriggerContact(const engine::Contact& contact)
{
    if (contact.other != nullptr && contact.other->CompareTag("Turet")) {
        // Touching a turret's trigger makes it the target, which Tick then turns to and Strike
        // damages.
        player = contact.other->Ref();
    }
}

// Only plays the attack animation; the damage to a turret comes from Strike, on its own cooldown.
void EnemyMove::CollisionContact(const engine::Contact& contact)
{
    if (contact.other != nullptr && contact.other->CompareTag("Turet")) {
        if (engine::Animator* animator = Animator()) {
            animator->SetTrigger(kAttack);
        }
    }
}

void EnemyMove::DamageEnemy(float amount)
{
    if (!isDeath) {
        BlinkOnHit(*this);
        ShowDamageNumber(*this, amount);
    }
    // Health keeps falling on a corpse, but the isDeath test below stops the death steps from
    // running again.
    tempHealth -= amount;
    // A corpse dies only once: a second death would drop a second gem.
    if (tempHealth > 0.0f || isDeath) {
        return;
    }

    // The gem is placed while the body is still where it fell, before the delayed sinking moves
    // it.
    if (SpawnGem::singletone != nullptr) {
        SpawnGem::singletone->PlaceGem(GetTransform());
    }
    if (RunSummary* summary = RunSummary::singletone) {
        summary->CountKill(Object().Name());
    }
    if (engine::Animator* animator = Animator()) {
        animator->SetTrigger(kDeath);
    }
    // As a trigger the capsule no longer blocks other bodies, and the kinematic body below no
    // longer falls, so the sinking tween alone moves the corpse.
    if (auto* capsule = GetComponent<engine::CapsuleCollider>()) {
        capsule->SetTrigger(true);
    }
    if (engine::RigidBody* body = Body()) {
        body->SetKinematic(true);
    }
    isDeath = true;
    if (auto* gun = GetComponent<Shooting>()) {
        gun->SetEnabled(false);
    }
    // An enemy killed during a stun would otherwise keep its marker until Relax runs.
    ShowStunMarker(false);
    // Code that searches for the "Enemy" tag stops finding the corpse from here on.
    Object().SetTag("DeadEnemy");
    // Sinking starts after 2 seconds and takes 5, so it ends at the 7 seconds when DestroyEnemy
    // removes the object.
    After(kSinkDelay, &EnemyMove::MoveLocalY);
    After(kCorpseTime, &EnemyMove::DestroyEnemy);
}

void EnemyMove::Stan()
{
    isStaned = true;
    if (engine::Animator* animator = Animator()) {
        animator->SetBool(kIsRun, false);
    }
    ShowStunMarker(true);
    After(kMineStun, &EnemyMove::Relax);
}

void EnemyMove::Relax()
{
    isStaned = false;
    if (engine::Animator* animator = Animator()) {
        animator->SetBool(kIsRun, true);
    }
    ShowStunMarker(false);
}

void EnemyMove::MoveLocalY()
{
    if (auto* tweens = GetScene().Service<engine::TweenRunner>()) {
        // Measured from the present local height, so a corpse at 1.5 sinks to -0.5 wherever it
        // died.
        const float to = GetTransform().LocalPosition().y - kSinkDepth;
        tweens->MoveLocalAxis(Object(), 1, to, kSinkTime);
    }
}

void EnemyMove::DestroyEnemy() { GetScene().Destroy(Object()); }

engine::Animator* EnemyMove::Animator()
{
    // Before the first run (a bullet in the very first physics step) the
    // handle is not filled in yet.
    if (engine::Animator* animator = _animator.Get()) {
        return animator;
    }
    engine::SceneObject* first = Object().Child(0);
    return first == nullptr ? nullptr : first->GetComponent<engine::Animator>();
}

engine::RigidBody* EnemyMove::Body()
{
    if (engine::RigidBody* body = _rigidBody.Get()) {
        return body;
    }
    // Covers a call made before FirstRun has filled in _rigidBody.
    return GetComponent<engine::RigidBody>();
}

void EnemyMove::ShowStunMarker(bool shown)
{
    // The count is unsigned, so it must be tested for zero before one is subtracted to reach the
    // last child.
    const size_t count = Object().ChildCount();
    if (count == 0) {
        return;
    }
    if (engine::SceneObject* marker = Object().Child(count - 1)) {
        marker->SetActive(shown);
    }
}

} // namespace game
