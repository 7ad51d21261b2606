#include "Scripts/MineExplode.h"

#include "Scripts/EnemyMove.h"

#include "platform/math/Math.h"

namespace game {

void MineExplode::Describe(engine::TypeBuilder<MineExplode>& t)
{
    t.Field("explode", &MineExplode::explode).Field("mine", &MineExplode::mine).Field("_upgradeMine", &MineExplode::_upgradeMine);
}

void MineExplode::TriggerContact(const engine::Contact& contact)
{
    // A blown mine is pending destruction, so a second enemy touching it in
    // the same step is not delivered: one blast per mine.
    if (contact.other != nullptr && contact.other->CompareTag("Enemy")) {
        Explode();
    }
}

void MineExplode::Explode()
{
    engine::Scene& scene = GetScene();
    const glm::vec3 centre = GetTransform().Position();
    const UpgradeMine* upgrade = _upgradeMine.Get();
    const float reach = upgrade != nullptr ? upgrade->BlastRadius() : UpgradeMine::kStartRadius + UpgradeMine::kBlastMargin;
    hits_.clear();
    if (const auto* world = scene.Service<engine::PhysicsWorld>()) {
        world->OverlapSphere(centre, reach, hits_);
    }

    if (const engine::ParticleEffect* effect = explode.Get()) {
        scene.Clone(effect->Object(), centre + engine::kUp * kEffectLift, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).SetActive(true);
    }
    // The enemy that touched the mine is inside the sphere and is stunned too.
    for (const engine::Collider* collider : hits_) {
        engine::SceneObject& other = collider->Object();
        if (!other.CompareTag("Enemy")) {
            continue;
        }
        if (auto* enemy = other.GetComponent<EnemyMove>()) {
            enemy->Stan();
        }
    }
    scene.Destroy(mine);
}

} // namespace game
