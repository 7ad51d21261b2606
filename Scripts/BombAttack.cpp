/*
 * Runs a single bomb object through repeated drops by switching it on and off instead of cloning
 * it. Activated places it at the spawn point and starts the siren, physics carries it down, and
 * the trigger contact with the ground sets off the impact and switches the object off, which leads
 * to Deactivated and the way back. A missing reference skips only its own part of the sequence.
 */
#include "Scripts/BombAttack.h"

#include "Scripts/AudioController.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/DecalDestroing.h"
#include "Scripts/EnemySpawner.h"

#include "platform/physics/Physics.h"

#include <algorithm>

namespace game {

namespace {

void SceneContract(const BombAttack& bomb, engine::ContentCheck& check)
{
    const engine::SceneObject& object = bomb.Object();
    if (object.GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(bomb, "BombAttack: the bomb falls under its own physics; give it a RigidBody");
    }
    const auto colliders = object.GetComponents<engine::Collider>();
    // One trigger among several colliders is enough. none_of is true for an empty list, so a bomb
    // without colliders is reported as well.
    if (std::none_of(colliders.begin(), colliders.end(), [](const engine::Collider* c) { return c->IsTrigger(); })) {
        check.Error(bomb, "BombAttack: the bomb strikes on a trigger contact with the \"Ground\"; give it a trigger collider");
    }
    // Templates are exempt from this rule.
    if (!check.IsTemplate() && object.ActiveSelf()) {
        check.Error(bomb, "BombAttack: the bomb must start switched off (\"active\": false); the ultimate strike's button switches it on for a drop");
    }
    if (bomb.bombSpawnPoint.Get() == nullptr) {
        check.Error(bomb, "BombAttack.bombSpawnPoint: set it to the point every drop starts from");
    }
    if (bomb.nukeExplosion.Get() == nullptr) {
        check.Error(bomb, "BombAttack.nukeExplosion: set it to the ParticleEffect of the blast");
    }
    if (const engine::SceneObject* decal = bomb.explodeDecal.Get(); decal == nullptr) {
        check.Error(bomb, "BombAttack.explodeDecal: set it to the scorch decal template");
    } else if (!DecalDestroing::CleansItselfUp(*decal)) {
        check.Error(bomb, "BombAttack.explodeDecal: " + checks::Quoted(decal->Name()) +
                              " is cloned at every impact outside the level root; give it a DecalDestroing (or a Lifetime) so that decals do not pile up");
    }
    if (bomb.disableCanvas.Get() == nullptr) {
        check.Error(bomb, "BombAttack.disableCanvas: set it to what shows at impact (the white flash)");
    }
}

} // namespace

void BombAttack::Describe(engine::TypeBuilder<BombAttack>& t)
{
    t.Field("bombSpawnPoint", &BombAttack::bombSpawnPoint)
        .Field("nukeExplosion", &BombAttack::nukeExplosion)
        .Field("explodeDecal", &BombAttack::explodeDecal)
        .Field("disableCanvas", &BombAttack::disableCanvas);
    t.Check(SceneContract);
}

void BombAttack::ReturnToSpawnPoint()
{
    if (const engine::Transform* spawn = bombSpawnPoint.Get()) {
        GetTransform().SetPosition(spawn->Position());
    }
    // Runs even without a spawn point, so the speed of the last fall is cleared in either case.
    if (auto* body = GetComponent<engine::RigidBody>()) {
        body->SetVelocity(glm::vec3(0.0f));
        body->SetAngularVelocity(glm::vec3(0.0f));
    }
}

void BombAttack::Activated()
{
    ReturnToSpawnPoint();
    if (AudioController* audio = AudioController::singletone) {
        AudioController::Play(audio->sirenSound);
    }
}

void BombAttack::Deactivated()
{
    ReturnToSpawnPoint();
}

void BombAttack::TriggerContact(const engine::Contact& contact)
{
    if (contact.other == nullptr || !contact.other->CompareTag("Ground")) {
        return;
    }
    if (engine::SceneObject* canvas = disableCanvas.Get()) {
        canvas->SetActive(true);
    }
    // Copied before the bomb is switched off: Deactivated moves it back to the spawn point, and a
    // position read after that would be the wrong one.
    const glm::vec3 impact = GetTransform().Position();
    if (EnemySpawner* spawner = GetScene().FindFirst<EnemySpawner>()) {
        spawner->UseUltimate(explodeDecal, contact.other->Ref(), impact);
    }
    if (engine::ParticleEffect* blast = nukeExplosion.Get()) {
        engine::SceneObject& effect = blast->Object();
        // Moved before it is switched on, so the blast first shows in the right place. An impact
        // at height 0.5 puts it at 2.5.
        effect.GetTransform().SetPosition(impact + glm::vec3(0.0f, kBlastHeight, 0.0f));
        effect.SetActive(true);
        blast->Play();
    }
    // Kept for last, and needed for the next drop: only a bomb that is off can be activated again.
    Object().SetActive(false);
}

} // namespace game
