#pragma once

#include "platform/content/Content.h"

#include <vector>

namespace game {

/// What the upgrade weapons expect of the files that carry them beyond each
/// component's own contract (TypeBuilder::Check, beside its fields): the
/// brick walls are in the launch's switch-off list and stand clear of every
/// collider of every level the launch can bring. Part of ContentRules().
std::vector<engine::ContentRule> WeaponRules();

} // namespace game
