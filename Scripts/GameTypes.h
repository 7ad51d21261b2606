#pragma once

namespace engine {
class Registry;
}

namespace game {

/// Registers every game component type under the name scene files use.
void RegisterGameTypes(engine::Registry& registry);

/// The groups RegisterGameTypes is made of, one per file of registrations:
/// the battle core (clock, player, health, battle end, sound), the enemies and
/// weapons (spawner, enemies, guns, bullets), and the progression (currencies,
/// launch, gems, upgrades, bosses).
void RegisterBattleTypes(engine::Registry& registry);
void RegisterEnemiesTypes(engine::Registry& registry);
void RegisterProgressTypes(engine::Registry& registry);
/// The strikes, screen effects and tutorial screens.
void RegisterStrikesTypes(engine::Registry& registry);
/// The upgrade weapons: the drone, the mines, the air strike and the brick walls.
void RegisterWeaponsTypes(engine::Registry& registry);
/// The allied units (support soldiers, turret, tower, helicopter) and the
/// explosive enemies and hazards.
void RegisterAlliesTypes(engine::Registry& registry);
/// Supply crates and the reward wheel.
void RegisterAirdropsTypes(engine::Registry& registry);
/// The meta-game around the battles: character upgrade, missions, adverts, store.
void RegisterMetaTypes(engine::Registry& registry);
/// The battle's summary and the records of past battles.
void RegisterHistoryTypes(engine::Registry& registry);

} // namespace game
