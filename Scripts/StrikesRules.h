#pragma once

#include "platform/content/Content.h"

#include <vector>

namespace game {

/// The rules of the strikes that span several components (each component's
/// own contract is its Describe's Check): the way back to the menu switches
/// the bomb and the white flash off themselves, the levels' grounds carry the
/// scorch decal on their top face, and the corpse of CreateBody cleans itself
/// up. Part of ContentRules().
std::vector<engine::ContentRule> StrikesRules();

} // namespace game
