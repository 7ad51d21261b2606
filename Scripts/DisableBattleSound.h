#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Brings the battle music back when its object goes away (a boss that was
/// silencing it, for instance).
class DisableBattleSound : public engine::Component {
protected:
    void Deactivated() override;
};

} // namespace game
