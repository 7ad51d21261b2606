/*
 * Forwards the bound UpgradeHealth operation to the first HealthController the scene finds at the
 * moment of the call; without one, nothing happens.
 */
#include "Scripts/AdrenalineBoostUpgrade.h"

#include "Scripts/HealthController.h"

namespace game {

void AdrenalineBoostUpgrade::UpgradeHealth()
{
    if (HealthController* controller = GetScene().FindFirst<HealthController>()) {
        controller->UpgradeHealth();
    }
}

void AdrenalineBoostUpgrade::Describe(engine::TypeBuilder<AdrenalineBoostUpgrade>& t)
{
    t.Operation("UpgradeHealth", &AdrenalineBoostUpgrade::UpgradeHealth);
}

} // namespace game
