#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Marks the objects of the ultimate strike (its button, its bomb) for the
/// scene; it holds nothing and does nothing.
class UltimateStrike : public engine::Component {};

} // namespace game
