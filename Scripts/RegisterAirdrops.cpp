/*
 * Adds the airdrop components and the reward wheel to the registry. Each string repeats its class
 * name, but nothing in the language ties the two together, so a renamed class keeps its old
 * string.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/AirdropBehaviour.h"
#include "Scripts/AirdropPulsing.h"
#include "Scripts/EnableAirdropPoints.h"
#include "Scripts/ParashuteGround.h"
#include "Scripts/SpinWheel.h"

#include "platform/scene/Registry.h"

namespace game {

void RegisterAirdropsTypes(engine::Registry& registry)
{
    registry.Add<AirdropBehaviour>("AirdropBehaviour");
    registry.Add<ParashuteGround>("ParashuteGround");
    registry.Add<AirdropPulsing>("AirdropPulsing");
    registry.Add<SpinWheel>("SpinWheel");
    registry.Add<EnableAirdropPoints>("EnableAirdropPoints");
}

} // namespace game
