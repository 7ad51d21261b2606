/*
 * Drives a boss from activation to death. Tick turns it towards the player and runs down `timer`;
 * PhysicsStep walks it, starts throws when that timer is spent, and sets the body's velocity. Both
 * bosses throw through ThrowGranade, which launches three clones of the grenade. DamageEnemy takes
 * hits and, on the fatal one, sets isDeath, which stops turning, walking and new attacks, then
 * calls DestroyEnemy to leave the big gem and remove the object.
 */
#include "Scripts/BossMove.h"

#include "Scripts/BossHealth.h"
#include "Scripts/BossWallBehaviour.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/GameSettings.h"
#include "Scripts/HitBlink.h"
#include "Scripts/Granade.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Shooting.h"
#include "Scripts/SpawnGem.h"

#include "platform/audio/Audio.h"
#include "platform/math/Math.h"
#include "platform/physics/Physics.h"

namespace game {

namespace {

// The boss walks only while farther away than this; at exactly 10 it stands.
constexpr float kHoldDistance = 10.0f;
constexpr float kBoss1Interval = 2.0f;
constexpr float kBoss1ThrowDelay = 0.4f;
// The shortest gap between throws, not an exact one: the timer runs down in Tick but is tested in
// PhysicsStep.
constexpr float kBoss2Interval = 0.04f;
constexpr int kBoss2Burst = 30;
constexpr float kBoss2Pause = 4.0f;

} // namespace

// The match is exact, and every other string, an empty one included, gets 30.
float BossMove::HealthFor(const std::string& difficulty)
{
    if (difficulty == "middle") {
        return 60.0f;
    }
    if (difficulty == "hard") {
        return 90.0f;
    }
    return 30.0f;
}

// Overwrites whatever enemyHealth and maxEnemyHealth the content set, and refills the health on
// each activation.
void BossMove::Activated()
{
    maxEnemyHealth = HealthFor(CurrentDifficulty());
    enemyHealth = maxEnemyHealth;
}

void BossMove::FirstRun() { LookUp(); }

// Fills only references that are still empty, so it can be called again without replacing a player
// set in the content. DamageEnemy relies on that.
void BossMove::LookUp()
{
    if (_rigidBody.IsEmpty()) {
        _rigidBody = GetComponent<engine::RigidBody>();
    }
    if (player.IsEmpty()) {
        if (engine::SceneObject* found = GetScene().FindWithTag("Player")) {
            player = engine::TransformRef(found);
        }
    }
    if (_animator.IsEmpty()) {
        if (engine::SceneObject* first = Object().Child(0)) {
            _animator = first->GetComponent<engine::Animator>();
        }
    }
}

void BossMove::Tick(float deltaTime)
{
    if (!isDeath) {
        if (const engine::Transform* target = player.Get()) {
            engine::Transform& self = GetTransform();
            const glm::quat wanted = engine::LookRotation(target->Position() - self.Position());
            // Covers a share of the remaining turn, so the boss eases in instead of snapping
            // round. With a rotSpeed of 5 and a tick of 0.02 seconds, that is a tenth of what is
            // left.
            self.SetRotation(engine::Slerp(self.Rotation(), wanted, deltaTime * rotSpeed));
        }
    }
    // Keeps falling below zero while there is no player, so the first step that finds one attacks
    // at once.
    timer -= deltaTime;
}

void BossMove::PhysicsStep()
{
    const engine::Transform* target = player.Get();
    if (isDeath || target == nullptr) {
        return;
    }
    engine::Transform& self = GetTransform();
    engine::Animator* animator = _animator.Get();
    // Stays zero when the boss is close, has no animator or is playing another state; the velocity
    // set at the end then stops it.
    glm::vec3 walk(0.0f);
    if (glm::distance(self.Position(), target->Position()) > kHoldDistance) {
        if (animator != nullptr) {
            animator->SetBool("isRun", true);
            // The boss sets off only once its run animation plays.
            if (animator->CurrentState() == "Run") {
                walk = self.Forward() * speed;
            }
        }
    } else if (animator != nullptr) {
        animator->SetBool("isRun", false);
    }

    // Distance plays no part here: the boss attacks while walking as well as while standing.
    if (timer <= 0.0f) {
        if (bossNumber == 1) {
            if (animator != nullptr) {
                animator->SetTrigger("Granade");
            }
            timer = kBoss1Interval;
            // The grenades follow the animation trigger by 0.4 seconds, well inside the 2 second
            // interval, so each throw is out before the next begins.
            After(kBoss1ThrowDelay, &BossMove::ThrowGranade);
        } else if (bossNumber == 2) {
            ThrowGranade();
            reload += 1;
            timer = kBoss2Interval;
            // Tested after the count goes up. From a reload of 0, throws 1 to 30 are each followed
            // by the short interval; the 31st makes it 31 > 30, which sets the 4 second pause and
            // starts the count again.
            if (reload > kBoss2Burst) {
                timer = kBoss2Pause;
                reload = 0;
            }
        }
    }

    if (engine::RigidBody* body = _rigidBody.Get()) {
        // Only x and z come from the walk. Keeping the body's own y lets gravity go on working; a
        // zero there would cancel the fall at every step.
        body->SetVelocity(glm::vec3(walk.x, body->Velocity().y, walk.z));
    }
}

void BossMove::ThrowGranade()
{
    engine::SceneObject* source = granade.Get();
    if (source == nullptr) {
        return;
    }
    const engine::Transform* target = player.Get();
    // Without a player the distance counts as 0, so the grenades get no lift but are still thrown.
    const float distance = target != nullptr ? glm::distance(target->Position(), GetTransform().Position()) : 0.0f;
    // The lift grows with the distance so that far throws stay up longer: 200 at 10 units, 600 at
    // 30.
    const glm::vec3 lift = engine::kUp * (20.0f * distance);
    // Read once, so all three clones start from the same spot and facing. The source is only
    // copied and stays for the next throw.
    const glm::vec3 at = source->GetTransform().Position();
    const glm::quat facing = source->GetTransform().Rotation();

    auto launch = [&]() -> engine::SceneObject& {
        engine::SceneObject& grenade = GetScene().Clone(*source, at, facing);
        grenade.SetActive(true);
        return grenade;
    };
    auto push = [&](engine::SceneObject& grenade, glm::vec3 force) {
        if (auto* body = grenade.GetComponent<engine::RigidBody>()) {
            body->AddForce(force);
            body->AddForce(lift);
        }
    };

    // One straight along the throwing axis, two at 45 degrees to either side.
    engine::SceneObject& a = launch();
    // The throwing axis is the grenade's own right, not its forward. right + forward is about 1.41
    // long, so each side grenade gets a push of roughly 990 against 1500 for the middle one.
    const glm::vec3 right = a.GetTransform().Right();
    const glm::vec3 forward = a.GetTransform().Forward();
    push(a, 1500.0f * right);
    push(launch(), 700.0f * (right + forward));
    push(launch(), 700.0f * (right - forward));
}

void BossMove::DamageEnemy(float damage)
{
    // Two hits in one physics step must not kill the boss twice.
    if (isDeath) {
        return;
    }
    BlinkOnHit(*this);
    enemyHealth -= damage;
    if (engine::Image* bar = health.Get()) {
        // A boss with 60 health hit for 15 keeps 45 and shows 0.75. The test avoids dividing by a
        // maximum of zero.
        bar->SetFillAmount(maxEnemyHealth > 0.0f ? enemyHealth / maxEnemyHealth : 0.0f);
    }
    // Health of exactly 0 counts as dead.
    if (enemyHealth > 0.0f) {
        return;
    }
    // Repeated so that a fatal hit arriving before FirstRun still finds the animator and the body.
    LookUp();
    if (RunSummary* summary = RunSummary::singletone) {
        summary->CountKill(Object().Name());
    }
    if (SpawnGem* gems = SpawnGem::singletone) {
        gems->PlaceGem(GetTransform());
    }
    if (engine::Animator* animator = _animator.Get()) {
        animator->SetTrigger("Death");
    }
    if (auto* capsule = GetComponent<engine::CapsuleCollider>()) {
        capsule->SetTrigger(true);
    }
    if (engine::RigidBody* body = _rigidBody.Get()) {
        body->SetKinematic(true);
    }
    // From here Tick no longer turns the boss, PhysicsStep returns early and further hits are
    // dropped at the top.
    isDeath = true;
    if (auto* gun = GetComponent<Shooting>()) {
        gun->SetEnabled(false);
    }
    DestroyEnemy();
}

// Also registered as an operation. Called directly, it skips the kill count and the PlaceGem call,
// which belong to DamageEnemy.
void BossMove::DestroyEnemy()
{
    // Only boss 1 reports its death to the level timer.
    if (bossNumber == 1 && LevelTimer::singletone != nullptr) {
        LevelTimer::singletone->isFirstBossDead = true;
    }
    if (engine::SceneObject* source = bigGem.Get()) {
        // Under the level root, so that a big gem left lying goes with the battle.
        engine::SceneObject* levelRoot =
            GameSettings::singletone != nullptr ? GameSettings::singletone->tempLevel.Get() : nullptr;
        // The gem takes the boss's position but keeps the rotation of its own template.
        GetScene()
            .Clone(*source, GetTransform().Position(), source->GetTransform().Rotation(), levelRoot)
            .SetActive(true);
    }
    GetScene().Destroy(Object());
}

namespace {

void SceneContract(const BossMove& boss, engine::ContentCheck& check)
{
    const engine::SceneObject& object = boss.Object();
    if (!object.CompareTag("Enemy")) {
        check.Error(boss, "BossMove: a boss must be tagged \"Enemy\" so that guns and bullets find it, not " + checks::Quoted(object.Tag()));
    }
    if (boss.bossNumber != 1 && boss.bossNumber != 2) {
        check.Error(boss, "BossMove.bossNumber: 1 or 2, got " + std::to_string(boss.bossNumber));
    }
    if (object.GetComponent<engine::RigidBody>() == nullptr || object.GetComponent<engine::CapsuleCollider>() == nullptr) {
        check.Error(boss, "BossMove: a boss needs a RigidBody and a CapsuleCollider on its root");
    }
    const auto* animator = checks::FirstChildAnimator(object);
    if (animator == nullptr) {
        check.Error(boss, "BossMove: a boss's first child must carry its Animator");
    } else {
        // An empty string means that the animator uses all three parameters.
        if (std::string missing = checks::MissingParameters(*animator, {"isRun", "Granade", "Death"}); !missing.empty()) {
            check.Error(boss, "BossMove: the Animator on the first child does not use " + missing);
        }
        if (!animator->HasState("Run")) {
            check.Error(boss, "BossMove: the Animator on the first child has no state \"Run\"; the boss walks only while it plays");
        }
    }
    if (const engine::SceneObject* grenade = boss.granade.Get(); grenade == nullptr) {
        check.Error(boss, "BossMove.granade: set it to the grenade that every throw clones where it stands");
    } else if (grenade->GetComponent<Granade>() == nullptr || grenade->GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(boss, "BossMove.granade: " + checks::Quoted(grenade->Name()) + " needs a Granade component and a RigidBody");
    }
    if (boss.health.Get() == nullptr) {
        check.Error(boss, "BossMove.health: set it to the boss's health bar (a fill meter)");
    }
    if (const engine::SceneObject* gem = boss.bigGem.Get(); gem == nullptr) {
        check.Error(boss, "BossMove.bigGem: set it to the big gem template left at death");
    } else if (!gem->CompareTag("BigGem")) {
        check.Error(boss, "BossMove.bigGem: the big gem must be tagged \"BigGem\" to be picked up, not " + checks::Quoted(gem->Tag()));
    }
    if (object.GetComponent<BossWall>() == nullptr) {
        check.Error(boss, "BossMove: a boss needs a BossWall component so that the wall stands exactly as long as the boss");
    }
    if (object.GetComponent<engine::AudioSource>() == nullptr) {
        check.Error(boss, "BossMove: a boss needs an AudioSource with its music; a win stops it");
    }
    // The bar must meet two conditions at once: it sits inside this boss and points at this very
    // object. A bar in here that follows another boss does not count.
    bool barFollows = false;
    checks::WalkObjects(object, [&](const engine::SceneObject& o) {
        if (const auto* bar = o.GetComponent<BossHealth>(); bar != nullptr && bar->enemy.Get() == &object) {
            barFollows = true;
        }
    });
    if (!barFollows) {
        check.Error(boss, "BossMove: no BossHealth inside the boss points at it; the bar must live and die with its boss");
    }
}

} // namespace

void BossMove::Describe(engine::TypeBuilder<BossMove>& t)
{
    t.Field("bossNumber", &BossMove::bossNumber)
        .Field("rotSpeed", &BossMove::rotSpeed)
        .Field("speed", &BossMove::speed)
        .Field("enemyHealth", &BossMove::enemyHealth)
        .Field("maxEnemyHealth", &BossMove::maxEnemyHealth)
        .Field("isDeath", &BossMove::isDeath)
        .Field("timer", &BossMove::timer)
        .Field("reload", &BossMove::reload)
        .Field("granade", &BossMove::granade)
        .Field("health", &BossMove::health)
        .Field("bigGem", &BossMove::bigGem);
    t.Operation("DamageEnemy", &BossMove::DamageEnemy)
        .Operation("ThrowGranade", &BossMove::ThrowGranade)
        .Operation("DestroyEnemy", &BossMove::DestroyEnemy);
    t.Check(SceneContract);
}

} // namespace game
