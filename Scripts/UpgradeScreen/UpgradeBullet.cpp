#include "Scripts/UpgradeScreen/UpgradeBullet.h"

#include "Scripts/Shooting.h"

namespace game {

void UpgradeBullet::Upgrade()
{
    Shooting* gun = GetScene().FindFirst<Shooting>();
    if (gun == nullptr) {
        return;
    }
    if (upgradeLevel == 0) {
        damage = gun->startDamage;
    }
    // Every pick adds half of the starting damage, not of the current one.
    gun->damage += damage * 0.5f;
    upgradeLevel += 1;
}

void UpgradeBullet::Describe(engine::TypeBuilder<UpgradeBullet>& t)
{
    t.Field("upgradeLevel", &UpgradeBullet::upgradeLevel).Field("damage", &UpgradeBullet::damage);
    t.Operation("Upgrade", &UpgradeBullet::Upgrade);
}

} // namespace game
