#include "Scripts/GameTypes.h"

#include "Scripts/AddEnergy.h"
#include "Scripts/AddGold.h"
#include "Scripts/EraseTempHarLevel.h"
#include "Scripts/GameSettings.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelStart.h"
#include "Scripts/SoftValueManager.h"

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
}

} // namespace game
