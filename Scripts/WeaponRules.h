#pragma once

#include "platform/content/Content.h"

#include <vector>

namespace game {

/// What the upgrade weapons (drone, mines, air strike, brick walls) expect of
/// the files that carry them; part of ContentRules().
std::vector<engine::ContentRule> WeaponRules();

} // namespace game
