#pragma once

#include "platform/content/Content.h"

#include <vector>

namespace game {

/// What the strikes, the screen effects and the tutorial screens expect of
/// the files that carry them: the bomb's body and trigger, a clean-up on every
/// mark cloned outside the level root, a white flash that lets touches
/// through and is switched off on the way back to the menu, and a way out of
/// every pausing tutorial screen. Part of ContentRules().
std::vector<engine::ContentRule> StrikesRules();

} // namespace game
