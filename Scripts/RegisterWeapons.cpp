#include "Scripts/GameTypes.h"

#include "Scripts/AirBombBehaviour.h"
#include "Scripts/AirStrikeAttack.h"
#include "Scripts/Brick.h"
#include "Scripts/BrickUpgrade.h"
#include "Scripts/DroneTranslate.h"
#include "Scripts/MineExplode.h"
#include "Scripts/PlaceMine.h"
#include "Scripts/UpgradeScreen/DroneUpgrade.h"
#include "Scripts/UpgradeScreen/UpgradeMine.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterWeaponsTypes(engine::Registry& registry)
{
    // The drone (its gun, DroneShooting, is registered with the other guns).
    registry.Add<DroneTranslate>("DroneTranslate");
    registry.Add<DroneUpgrade>("DroneUpgrade");
    // Mines.
    registry.Add<UpgradeMine>("UpgradeMine");
    registry.Add<PlaceMine>("PlaceMine");
    registry.Add<MineExplode>("MineExplode");
    // The air strike.
    registry.Add<AirStrikeAttack>("AirStrikeAttack");
    registry.Add<AirBombBehaviour>("AirBombBehaviour");
    // Brick walls.
    registry.Add<BrickUpgrade>("BrickUpgrade");
    registry.Add<Brick>("Brick");
}

} // namespace game
