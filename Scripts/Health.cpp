#include "Scripts/Health.h"

#include "Scripts/EnemyMove.h"
#include "Scripts/HealthController.h"

namespace game {

void Health::CollisionContact(const engine::Contact& contact)
{
    const engine::SceneObject* other = contact.other;
    if (other == nullptr || !other->CompareTag("Enemy")) {
        return;
    }
    // Kamikaze enemies deal their own damage when they blow up.
    const EnemyMove* enemy = other->GetComponent<EnemyMove>();
    if (enemy == nullptr || enemy->isKamikaze) {
        return;
    }
    if (HealthController* health = HealthController::singletone) {
        health->GetDamage(kTouchDamage);
    }
}

} // namespace game
