/*
 * Registers the components behind progress: currencies, level launch, gems, upgrades and bosses.
 * The groups below serve the reader only; every call has the same form, a class as template
 * argument and its name as a string. Names carry neither folder nor namespace, so classes from the
 * UpgradeScreen folder share one flat list with the others and need distinct names.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/AddEnergy.h"
#include "Scripts/AddGold.h"
#include "Scripts/AdrenalineBoostUpgrade.h"
#include "Scripts/BossHealth.h"
#include "Scripts/BossMove.h"
#include "Scripts/BossWallBehaviour.h"
#include "Scripts/EraseTempHarLevel.h"
#include "Scripts/GameSettings.h"
#include "Scripts/Gem.h"
#include "Scripts/GemCollect.h"
#include "Scripts/Granade.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelStart.h"
#include "Scripts/MagnetUse.h"
#include "Scripts/SoftValueManager.h"
#include "Scripts/SpawnGem.h"
#include "Scripts/UpgradeScreen/BooletProofUpgrade.h"
#include "Scripts/UpgradeScreen/UpgradeBullet.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterProgressTypes(engine::Registry& registry)
{
    // Currencies.
    registry.Add<SoftValueManager>("SoftValueManager");
    registry.Add<AddEnergy>("AddEnergy");
    registry.Add<AddGold>("AddGold");
    // Match setup and level launch.
    registry.Add<GameSettings>("GameSettings");
    registry.Add<LevelEnable>("LevelEnable");
    registry.Add<LevelStart>("LevelStart");
    registry.Add<EraseTempHarLevel>("EraseTempHarLevel");
    // Gems and level-up.
    registry.Add<SpawnGem>("SpawnGem");
    registry.Add<Gem>("Gem");
    registry.Add<GemCollect>("GemCollect");
    registry.Add<MagnetUse>("MagnetUse");
    // The upgrade panel.
    registry.Add<UpgradeItem>("UpgradeItem");
    registry.Add<UpgradeBullet>("UpgradeBullet");
    registry.Add<AdrenalineBoostUpgrade>("AdrenalineBoostUpgrade");
    // The unusual spelling is that of the class and its header, and the string has to match it.
    registry.Add<BooletProofUpgrade>("BooletProofUpgrade");
    // Bosses.
    registry.Add<BossMove>("BossMove");
    registry.Add<BossHealth>("BossHealth");
    // A separate class from BossWallBehaviour, with no include of its own name here; both need
    // their own entry.
    registry.Add<BossWall>("BossWall");
    registry.Add<BossWallBehaviour>("BossWallBehaviour");
    registry.Add<Granade>("Granade");
}

} // namespace game
