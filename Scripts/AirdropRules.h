#pragma once

#include "platform/content/Content.h"

namespace game {

/// What the crates and the reward wheel expect of the files that carry them:
/// the crate's body, trigger and parachute, the wheel's seven prizes and its
/// place two levels below the screen that reopens it, the drop points.
void AirdropRules(engine::ContentCheck& check);

} // namespace game
