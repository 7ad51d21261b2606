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
/// Supply crates and the reward wheel.
void RegisterAirdropsTypes(engine::Registry& registry);

} // namespace game
