#pragma once

#include "platform/content/Content.h"

#include <vector>

namespace game {

/// What the game's components expect of the scenes and templates that carry
/// them, beyond what the field schema can say: tags, required children,
/// animation parameters and states the components set, references of the
/// right kind, button bindings that resolve, and the creation order of the
/// managers. `--check-content` and the loader run them over every file.
///
/// Each component's own contract is the check its Describe adds
/// (TypeBuilder::Check), run here through engine::ComponentChecks; this list
/// adds the rules that span components (gem colliders whatever carries them,
/// the creation order of the managers). A template is checked on its own and
/// again where a scene clones it. Problems are reported at the component,
/// worded for the person editing the file.
std::vector<engine::ContentRule> ContentRules();

} // namespace game
