#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterProgressTypes(engine::Registry& registry)
{
    (void)registry;
}

} // namespace game
