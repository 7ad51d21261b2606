#pragma once

#include "platform/content/Content.h"
#include "platform/scene/Scene.h"

#include <string_view>

/// Contracts shared by the allied units' and the explosives' content checks.
namespace game::checks {

/// True when the object carries a collider whose trigger flag is `trigger`.
bool HasColliderOfKind(const engine::SceneObject& object, bool trigger);

/// A shot, piece or body that can miss or fly off must remove itself: it
/// needs a Lifetime. `what` names it in the message.
void CheckCleansUp(engine::ContentCheck& check, const engine::Component& owner, const engine::SceneObject& object,
                   std::string_view what);

} // namespace game::checks
