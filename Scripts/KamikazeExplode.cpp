#include "Scripts/KamikazeExplode.h"

#include "Scripts/AlliesChecks.h"
#include "Scripts/ContentChecks.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/HealthController.h"
#include "Scripts/TuretHealth.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

void SceneContract(const KamikazeExplode& blast, engine::ContentCheck& check)
{
    const engine::SceneObject& kamikaze = blast.Object();
    const auto* move = kamikaze.GetComponent<EnemyMove>();
    if (move == nullptr || !move->isKamikaze) {
        check.Error(blast, "KamikazeExplode: a kamikaze needs an EnemyMove with \"isKamikaze\": true beside it (the "
                           "player's touch and its turret strikes spare it)");
    }
    if (blast.explode.Get() == nullptr) {
        check.Error(blast, "KamikazeExplode.explode: set it to the explosion to clone");
    }
    // Body first, the flung piece second, the stun marker last.
    if (kamikaze.ChildCount() < 3) {
        check.Error(blast, "KamikazeExplode: a kamikaze needs three children: the animated body, the piece it flings, "
                           "and the stun marker last");
        return;
    }
    const engine::SceneObject* piece = kamikaze.Child(1);
    if (piece->ActiveSelf() || piece->GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(blast, "KamikazeExplode: the second child " + checks::Quoted(piece->Name()) +
                               " is the piece flung at the blast: it needs a RigidBody and must start hidden");
    }
    checks::CheckCleansUp(check, blast, *piece, "the flung piece");
}

} // namespace

void KamikazeExplode::Describe(engine::TypeBuilder<KamikazeExplode>& t)
{
    t.Field("explode", &KamikazeExplode::explode);
    t.Check(SceneContract);
}

void KamikazeExplode::CollisionContact(const engine::Contact& contact)
{
    engine::SceneObject* other = contact.other;
    // One blast: the player and a turret touched in the same step, or a
    // kamikaze shot dead in the step it arrived, must not explode again.
    if (other == nullptr || Object().IsDestroyPending()) {
        return;
    }
    // Most touches are other enemies in the crowd: the tags first, the
    // component search only for a touch that may blow up.
    const bool player = other->CompareTag("Player");
    if (!player && !other->CompareTag("Turet")) {
        return;
    }
    if (const auto* move = GetComponent<EnemyMove>(); move != nullptr && move->isDeath) {
        return;
    }
    if (player) {
        if (HealthController::singletone != nullptr) {
            HealthController::singletone->GetDamage(kPlayerDamage);
        }
    } else if (auto* turret = other->GetComponent<TuretHealth>()) {
        turret->TuretDamage(kTurretDamage);
    }
    Explode();
    GetScene().Destroy(Object());
}

void KamikazeExplode::Explode()
{
    engine::Scene& scene = GetScene();
    if (engine::ParticleEffect* effect = explode.Get()) {
        scene.Clone(effect->Object(), GetTransform().Position(), kNoRotation).SetActive(true);
    }
    if (auto* move = GetComponent<EnemyMove>()) {
        move->isDeath = true;
    }
    engine::SceneObject* piece = Object().Child(1);
    if (piece == nullptr) {
        return;
    }
    // A separate object at the root of the scene: it outlives the kamikaze.
    engine::SceneObject& flung = scene.Clone(*piece, piece->GetTransform().Position(), kNoRotation);
    flung.SetActive(true);
    if (auto* body = flung.GetComponent<engine::RigidBody>()) {
        body->AddForce(glm::vec3(0.0f, kPieceForce, 0.0f));
    }
}

} // namespace game
