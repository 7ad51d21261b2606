/*
 * Gathers the registration of the game's component types into one call, which passes the same
 * registry to nine group functions in turn.
 */
#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterGameTypes(engine::Registry& registry)
{
    RegisterBattleTypes(registry);
    RegisterEnemiesTypes(registry);
    RegisterProgressTypes(registry);
    RegisterStrikesTypes(registry);
    RegisterWeaponsTypes(registry);
    RegisterAlliesTypes(registry);
    RegisterAirdropsTypes(registry);
    RegisterMetaTypes(registry);
    RegisterHistoryTypes(registry);
}

} // namespace game
