#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Arms unreal mission 1 at every battle start (each activation of its object).
class LevelStart : public engine::Component {
protected:
    void Activated() override;
};

} // namespace game
