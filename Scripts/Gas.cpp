/*
 * Runs a short-lived hazard: the first run picks a random pulse size and starts the life timer,
 * and each contact with the player until then goes to HealthController.
 */
#include "Scripts/Gas.h"

#include "Scripts/HealthController.h"
#include "Scripts/Services.h"

#include "platform/tween/Tween.h"

namespace game {

void Gas::Describe(engine::TypeBuilder<Gas>& t) { t.Operation("DestroyGas", &Gas::DestroyGas); }

void Gas::FirstRun()
{
    const float size = Rand(*this).Range(kMinScale, kMaxScale);
    if (auto* tweens = GetScene().Service<engine::TweenRunner>()) {
        tweens->Scale(Object(), glm::vec3(size), kPulseTime, true);
    }
    After(kLife, &Gas::DestroyGas);
}

void Gas::TriggerContact(const engine::Contact& contact)
{
    // HealthController has its own grace time, so entering again within 2 seconds of a hit on the
    // health bar costs nothing.
    if (contact.other != nullptr && contact.other->CompareTag("Player") && HealthController::singletone != nullptr) {
        HealthController::singletone->GetDamage(kDamage);
    }
}

void Gas::DestroyGas() { GetScene().Destroy(Object()); }

} // namespace game
