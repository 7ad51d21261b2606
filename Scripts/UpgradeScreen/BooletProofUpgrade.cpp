#include "Scripts/UpgradeScreen/BooletProofUpgrade.h"

#include "Scripts/HealthController.h"

namespace game {

void BooletProofUpgrade::UpgradeArmor()
{
    if (engine::SceneObject* bubble = shield.Get()) {
        bubble->SetActive(true);
    }
    upgradeLevel += 1;
    // The shield takes as many hits as this battle's picks, whatever is left of the last one.
    if (HealthController* controller = HealthController::singletone) {
        controller->isShield = true;
        controller->shieldLevel = upgradeLevel;
    }
}

void BooletProofUpgrade::Describe(engine::TypeBuilder<BooletProofUpgrade>& t)
{
    t.Field("shield", &BooletProofUpgrade::shield).Field("upgradeLevel", &BooletProofUpgrade::upgradeLevel);
    t.Operation("UpgradeArmor", &BooletProofUpgrade::UpgradeArmor);
}

} // namespace game
