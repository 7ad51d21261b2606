#include "Scripts/KamikazeExplode.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/HealthController.h"
#include "Scripts/TuretHealth.h"

#include "platform/physics/Physics.h"

namespace game {

namespace {

constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

} // namespace

void KamikazeExplode::Describe(engine::TypeBuilder<KamikazeExplode>& t) { t.Field("explode", &KamikazeExplode::explode); }

void KamikazeExplode::CollisionContact(const engine::Contact& contact)
{
    engine::SceneObject* other = contact.other;
    // One blast: the player and a turret touched in the same step, or a
    // kamikaze shot dead in the step it arrived, must not explode again.
    if (other == nullptr || Object().IsDestroyPending()) {
        return;
    }
    if (const auto* move = GetComponent<EnemyMove>(); move != nullptr && move->isDeath) {
        return;
    }
    if (other->CompareTag("Player")) {
        if (HealthController::singletone != nullptr) {
            HealthController::singletone->GetDamage(kPlayerDamage);
        }
    } else if (other->CompareTag("Turet")) {
        if (auto* turret = other->GetComponent<TuretHealth>()) {
            turret->TuretDamage(kTurretDamage);
        }
    } else {
        return;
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
