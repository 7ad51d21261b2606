#include "Scripts/UpgradeScreen/DroneUpgrade.h"

#include "Scripts/DroneShooting.h"

namespace game {

void DroneUpgrade::Describe(engine::TypeBuilder<DroneUpgrade>& t)
{
    t.Field("drone", &DroneUpgrade::drone).Field("upgradeLevel", &DroneUpgrade::upgradeLevel);
    t.Operation("Upgrade", &DroneUpgrade::Upgrade);
}

void DroneUpgrade::Upgrade()
{
    engine::SceneObject* object = drone.Get();
    DroneShooting* gun = object != nullptr ? object->GetComponent<DroneShooting>() : nullptr;
    if (upgradeLevel == 0) {
        if (object != nullptr) {
            object->SetActive(true);
        }
        // A drone that never ran has no starting damage yet: it keeps its own
        // damage, which its first run records. One that ran in an earlier
        // battle starts again from what it recorded then.
        if (gun != nullptr && gun->HasRun()) {
            gun->damage = gun->startDamage;
        }
    } else if (gun != nullptr) {
        gun->damage *= 2.0f;
    }
    upgradeLevel += 1;
}

} // namespace game
