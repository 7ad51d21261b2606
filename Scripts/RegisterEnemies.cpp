/*
 * Registers the enemies, their spawner and the shooting components with the registry. The weapons
 * of the player's side are registered here too, next to the bullet, rather than with the allies.
 */
#include "Scripts/GameTypes.h"

#include "Scripts/Bullet.h"
#include "Scripts/DroneShooting.h"
#include "Scripts/EnemyIndex.h"
#include "Scripts/EnemyMove.h"
#include "Scripts/EnemyShooting.h"
#include "Scripts/EnemySpawner.h"
#include "Scripts/Shooting.h"
#include "Scripts/StanEnemy.h"
#include "Scripts/SupportShooting.h"
#include "Scripts/TowerAttack.h"
#include "Scripts/TurretAttack.h"
#include "platform/scene/Registry.h"

namespace game {

void RegisterEnemiesTypes(engine::Registry& registry)
{
    registry.Add<EnemySpawner>("EnemySpawner");
    registry.Add<EnemyIndex>("EnemyIndex");
    registry.Add<EnemyMove>("EnemyMove");
    registry.Add<EnemyShooting>("EnemyShooting");
    registry.Add<StanEnemy>("StanEnemy");
    // This is the gun that PlayerMove requires on the player's first child, not an enemy's weapon.
    registry.Add<Shooting>("Shooting");
    registry.Add<DroneShooting>("DroneShooting");
    registry.Add<SupportShooting>("SupportShooting");
    registry.Add<TowerAttack>("TowerAttack");
    registry.Add<TurretAttack>("TurretAttack");
    registry.Add<Bullet>("Bullet");
}

} // namespace game
