#include "Scripts/UpgradeScreen/DroneUpgrade.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/DroneTranslate.h"
#include "Scripts/WeaponChecks.h"

namespace game {

namespace {

/// What the DroneUpgrade expects of the file that carries it.
void SceneContract(const DroneUpgrade& upgrade, engine::ContentCheck& check)
{
    const engine::SceneObject* drone = upgrade.drone.Get();
    if (drone == nullptr) {
        check.Error(upgrade, "DroneUpgrade.drone: set it to the drone, which the first pick shows");
        return;
    }
    if (drone->GetComponent<DroneShooting>() == nullptr || drone->GetComponent<DroneTranslate>() == nullptr) {
        check.Error(upgrade, "DroneUpgrade.drone: " + checks::Quoted(drone->Name()) + " needs DroneShooting and DroneTranslate");
    }
    if (drone->ActiveSelf()) {
        check.Error(upgrade, "DroneUpgrade.drone: the drone must start hidden (\"active\": false); the first pick shows it");
    }
    if (weaponchecks::OnCanvas(*drone)) {
        check.Error(upgrade, "DroneUpgrade.drone: the drone must not be part of the user interface; every battle's panel would bring its own copy");
    }
}

} // namespace

void DroneUpgrade::Describe(engine::TypeBuilder<DroneUpgrade>& t)
{
    t.Field("drone", &DroneUpgrade::drone).Field("upgradeLevel", &DroneUpgrade::upgradeLevel);
    t.Operation("Upgrade", &DroneUpgrade::Upgrade);
    t.Check(SceneContract);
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
