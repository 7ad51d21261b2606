/*
 * Reacts to trigger contacts by cloning an explosion above the bomb and destroying the bomb.
 */
#include "Scripts/BombMove.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/GameSettings.h"

namespace game {

void BombMove::Describe(engine::TypeBuilder<BombMove>& t) { t.Field("explode", &BombMove::explode); }

void BombMove::TriggerContact(const engine::Contact& contact)
{
    engine::SceneObject* other = contact.other;
    if (other == nullptr) {
        return;
    }
    engine::Scene& scene = GetScene();
    // Bosses carry the "Enemy" tag too, so the EnemyMove test is what lets the bomb pass them.
    if (other->CompareTag("Enemy") && other->GetComponent<EnemyMove>() != nullptr) {
        Blast(kEnemyBlastHeight);
        if (GameSettings::singletone != nullptr) {
            // Takes the enemy's transform, so it comes before the enemy is destroyed.
            GameSettings::singletone->CreateBody(other->GetTransform());
        }
        scene.Destroy(*other);
        scene.Destroy(Object());
    } else if (other->CompareTag("Ground")) {
        Blast(kGroundBlastHeight);
        scene.Destroy(Object());
    }
}

void BombMove::Blast(float height)
{
    if (engine::ParticleEffect* effect = explode.Get()) {
        const glm::vec3 at = GetTransform().Position() + glm::vec3(0.0f, height, 0.0f);
        // The quaternion is w first, so this is no rotation: the blast stands upright however the
        // bomb is tilted.
        GetScene().Clone(effect->Object(), at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).SetActive(true);
    }
}

} // namespace game
