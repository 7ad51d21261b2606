#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterGameTypes(engine::Registry& registry)
{
    RegisterBattleTypes(registry);
    RegisterEnemiesTypes(registry);
    RegisterProgressTypes(registry);
    RegisterAirdropsTypes(registry);
}

} // namespace game
