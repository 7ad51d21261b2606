#include "Scripts/ControlsMenu.h"
#include "Scripts/GameTypes.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterFeelTypes(engine::Registry& registry)
{
    registry.Add<ControlsMenu>("ControlsMenu");
}

} // namespace game
