#pragma once

namespace engine {
class Registry;
}

namespace game {

/// Registers every game component type under the name scene files use.
void RegisterGameTypes(engine::Registry& registry);

} // namespace game
