#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

// One line per component type: the name content files use, and the type.
void RegisterGameTypes(engine::Registry& registry)
{
    (void)registry;
}

} // namespace game
