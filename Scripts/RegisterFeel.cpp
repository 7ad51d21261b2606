/*
 * Registers the controls menu, damage numbers, free claim counter, palette look and screen note
 * with the registry, each under a string equal to its class name.
 */
#include "Scripts/ControlsMenu.h"
#include "Scripts/DamageNumbers.h"
#include "Scripts/FreeClaimCounter.h"
#include "Scripts/GameTypes.h"
#include "Scripts/PaletteLook.h"
#include "Scripts/ScreenNote.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterFeelTypes(engine::Registry& registry)
{
    registry.Add<ControlsMenu>("ControlsMenu");
    registry.Add<DamageNumbers>("DamageNumbers");
    registry.Add<FreeClaimCounter>("FreeClaimCounter");
    registry.Add<PaletteLook>("PaletteLook");
    registry.Add<ScreenNote>("ScreenNote");
}

} // namespace game
