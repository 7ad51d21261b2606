#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterBattleTypes(engine::Registry& registry)
{
    (void)registry;
}

} // namespace game
