#include "Scripts/Gas.h"

#include "Scripts/AlliesChecks.h"
#include "Scripts/HealthController.h"
#include "Scripts/Services.h"

#include "platform/tween/Tween.h"

namespace game {

namespace {

void SceneContract(const Gas& gas, engine::ContentCheck& check)
{
    if (!checks::HasColliderOfKind(gas.Object(), true)) {
        check.Error(gas,
                    "Gas: a gas cloud needs a trigger collider on its own object; the player is hurt on entering it");
    }
}

} // namespace

void Gas::Describe(engine::TypeBuilder<Gas>& t)
{
    t.Operation("DestroyGas", &Gas::DestroyGas);
    t.Check(SceneContract);
}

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
    if (contact.other != nullptr && contact.other->CompareTag("Player") && HealthController::singletone != nullptr) {
        HealthController::singletone->GetDamage(kDamage);
    }
}

void Gas::DestroyGas() { GetScene().Destroy(Object()); }

} // namespace game
