/*
 * Drops bombs on enemies near the player at an interval that shrinks with each pick. Tick runs the
 * timer down, asks FindTarget for an enemy around the player, and clones the bomb above it; from
 * there the bomb's own component takes over. UpgradeAirStrike and SetLevelToZero change timerKoaf,
 * which Tick reads only when it rearms the timer, so a new interval takes effect after the next
 * bomb.
 */
#include "Scripts/AirStrikeAttack.h"

#include "Scripts/AirBombBehaviour.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/WeaponChecks.h"

#include "platform/math/Math.h"

namespace game {

namespace {

/// What the AirStrikeAttack expects of the file that carries it.
void SceneContract(const AirStrikeAttack& strike, engine::ContentCheck& check)
{
    if (strike.player.Get() == nullptr) {
        check.Error(strike, "AirStrikeAttack.player: set it to the player; the search for a target is centred on it");
    }
    const engine::SceneObject* bomb = strike.bomb.Get();
    if (bomb == nullptr) {
        // The bomb's conditions form one chain, so only the first one that fails is reported.
        check.Error(strike, "AirStrikeAttack.bomb: set it to the bomb template");
    } else if (bomb->GetComponent<engine::RigidBody>() == nullptr || !weaponchecks::HasTrigger(*bomb) ||
               bomb->GetComponent<AirBombBehaviour>() == nullptr) {
        check.Error(strike, "AirStrikeAttack.bomb: " + checks::Quoted(bomb->Name()) +
                                " needs a RigidBody, a trigger collider and AirBombBehaviour; it falls and lands on \"Ground\"");
    } else if (!weaponchecks::GoesByItself(*bomb)) {
        check.Error(strike, "AirStrikeAttack.bomb: give the bomb a Lifetime; one that never meets the ground would fall for good");
    }
    // Templates are exempt; the starting state matters only for an air strike placed in a scene.
    if (!check.IsTemplate() && strike.Object().ActiveSelf()) {
        check.Error(strike, "AirStrikeAttack: the air strike must start hidden (\"active\": false); its item shows it");
    }
}

} // namespace

void AirStrikeAttack::Describe(engine::TypeBuilder<AirStrikeAttack>& t)
{
    t.Field("player", &AirStrikeAttack::player)
        .Field("bomb", &AirStrikeAttack::bomb)
        .Field("timer", &AirStrikeAttack::timer)
        .Field("timerConst", &AirStrikeAttack::timerConst)
        .Field("upgradeLevel", &AirStrikeAttack::upgradeLevel)
        .Field("timerKoaf", &AirStrikeAttack::timerKoaf);
    t.Operation("UpgradeAirStrike", &AirStrikeAttack::UpgradeAirStrike)
        .Operation("SetLevelToZero", &AirStrikeAttack::SetLevelToZero);
    t.Check(SceneContract);
}

void AirStrikeAttack::UpgradeAirStrike()
{
    upgradeLevel += 1;
    // The level is raised first, so the first pick after a reset divides by 1. With a base of 3,
    // picks one to three give intervals of 3, 1.5 and 1.
    timerKoaf = timerConst / static_cast<float>(upgradeLevel);
}

void AirStrikeAttack::SetLevelToZero()
{
    upgradeLevel = 0;
    // Set directly, because level 0 cannot serve as a divisor.
    timerKoaf = kStartInterval;
    Object().SetActive(false);
}

void AirStrikeAttack::Tick(float deltaTime)
{
    timer -= deltaTime;
    if (timer > 0.0f) {
        return;
    }
    const engine::SceneObject* centre = player.Get();
    const engine::SceneObject* source = bomb.Get();
    if (centre == nullptr || source == nullptr) {
        return;
    }
    engine::SceneObject* target = FindTarget(centre->GetTransform().Position());
    if (target == nullptr) {
        return;
    }
    const glm::vec3 below = target->GetTransform().Position();
    // The drop height is a world height, not an offset from the target: an enemy at (4, 1, 7) gets
    // its bomb at (4, 25, 7).
    engine::SceneObject& clone =
        GetScene().Clone(*source, glm::vec3(below.x, kDropHeight, below.z), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    clone.SetActive(true);
    if (auto* body = clone.GetComponent<engine::RigidBody>()) {
        body->AddForce(-engine::kUp * kReleaseForce, engine::ForceMode::Force);
    }
    // Assigned rather than added: after a long wait the timer may stand at -5, and one bomb is
    // still followed by a full interval instead of a burst. The early returns above skip this
    // line, which keeps the search going.
    timer = timerKoaf;
}

engine::SceneObject* AirStrikeAttack::FindTarget(glm::vec3 centre)
{
    const auto* world = GetScene().Service<engine::PhysicsWorld>();
    if (world == nullptr) {
        return nullptr;
    }
    world->OverlapSphere(centre, kSearchRadius, hits_);
    for (const engine::Collider* collider : hits_) {
        // Takes the first match in the list, which need not be the nearest enemy.
        if (collider->Object().CompareTag("Enemy")) {
            return &collider->Object();
        }
    }
    return nullptr;
}

} // namespace game
