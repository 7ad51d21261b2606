#pragma once

#include "app/bot/BotPolicy.h"
#include "platform/scene/Scene.h"

#include <string>

namespace app::bot {

/// What the bot sees of the battle in `scene` this frame, around `player`.
/// `previous` is the stick it held last.
Situation Look(const engine::Scene& scene, const engine::SceneObject& player, glm::vec2 previous);

/// The kind of a scene object: its name without the suffix a clone may carry.
std::string KindOf(const engine::SceneObject& object);

/// Grenades that have landed and are about to blow up.
std::vector<glm::vec2> LandedGrenades(const engine::Scene& scene);

/// What most likely hurt the player standing at `player` just now: a grenade
/// that lay close a frame ago (`grenadesBefore`), else the nearest enemy within
/// striking reach (by kind), else "shot" (an enemy bullet or a blast from afar).
std::string LikelyHarm(const engine::Scene& scene, glm::vec2 player, const std::vector<glm::vec2>& grenadesBefore);

} // namespace app::bot
