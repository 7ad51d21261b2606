#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Marks the objects of the super strike for the scene; it holds nothing and
/// does nothing.
class SuperStrike : public engine::Component {};

} // namespace game
