/*
 * Registers the support units, the helicopter, the explosives and the world bar with the registry,
 * one call per component type. The names leave out the namespace.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/BombMove.h"
#include "Scripts/Gas.h"
#include "Scripts/HelicopterAttack.h"
#include "Scripts/KamikazeExplode.h"
#include "Scripts/ManExplode.h"
#include "Scripts/SupportGranade.h"
#include "Scripts/SupportMove.h"
#include "Scripts/TowerDisable.h"
#include "Scripts/TuretHealth.h"
#include "Scripts/WorldBar.h"
#include "platform/scene/Registry.h"

namespace game {

void RegisterAlliesTypes(engine::Registry& registry)
{
    registry.Add<SupportMove>("SupportMove");
    registry.Add<SupportGranade>("SupportGranade");
    // The string follows the class's own spelling, with a single r, unlike "TurretAttack" among
    // the enemy types; correcting only one side would make name and class differ.
    registry.Add<TuretHealth>("TuretHealth");
    registry.Add<TowerDisable>("TowerDisable");
    registry.Add<HelicopterAttack>("HelicopterAttack");
    registry.Add<BombMove>("BombMove");
    registry.Add<KamikazeExplode>("KamikazeExplode");
    registry.Add<Gas>("Gas");
    registry.Add<ManExplode>("ManExplode");
    registry.Add<WorldBar>("WorldBar");
}

} // namespace game
