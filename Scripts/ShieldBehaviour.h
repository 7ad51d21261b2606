#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Marks the shield model; it has no behaviour of its own.
class ShieldBehaviour : public engine::Component {};

} // namespace game
